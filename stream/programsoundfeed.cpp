/*
 * Forwards each block of the program sound bus to one sink through a tap. A tap id of 0 means not
 * attached, so attach() and detach() can be repeated, and the destructor detaches too.
 */
#include "stream/programsoundfeed.h"

#include "media/programsoundbus.h"
#include "stream/soundblocksink.h"

#include <QDebug>

ProgramSoundFeed::ProgramSoundFeed(SoundBlockSink *p_sink) : m_sink(p_sink) {}

ProgramSoundFeed::~ProgramSoundFeed()
{
    detach();
}

bool ProgramSoundFeed::attach()
{
    if (m_tap)
        return true;
    ProgramSoundBus *bus = ProgramSoundBus::program();
    if (!bus)
        return false;
    // The callback holds the sink itself, so the sink must outlive the tap.
    SoundBlockSink *sink = m_sink;
    // The bus stamps each block with when it is heard: the pictures' clock.
    m_tap = bus->addTap([sink](const ProgramSoundBlock &p_block) {
        sink->pushSound(p_block.samples, p_block.frames, p_block.channels, p_block.sampleRate, p_block.heardAtNs);
    });
    qDebug() << "STREAM: program sound tapped, device =" << bus->hasDevice();
    return true;
}

void ProgramSoundFeed::detach()
{
    if (!m_tap)
        return;
    ProgramSoundBus::program()->removeTap(m_tap);
    m_tap = 0;
}
