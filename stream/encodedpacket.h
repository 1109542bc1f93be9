#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

// The streams an encoding produces, as its muxers need them.
struct EncodedStreams
{
    AVCodecParameters *video = nullptr;
    AVCodecParameters *audio = nullptr;
    AVRational videoTimeBase{1, 50};
    AVRational audioTimeBase{1, 48000};
    AVRational frameRate{50, 1};

    EncodedStreams() = default;
    EncodedStreams(const EncodedStreams &) = delete;
    EncodedStreams &operator=(const EncodedStreams &) = delete;
    ~EncodedStreams()
    {
        avcodec_parameters_free(&video);
        avcodec_parameters_free(&audio);
    }
};

struct PacketDeleter
{
    void operator()(AVPacket *p_packet) const { av_packet_free(&p_packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One encoded packet on its way to a muxer; its data is shared with the
// other muxers of the same encoding.
struct EncodedPacket
{
    std::shared_ptr<const EncodedStreams> streams;
    PacketPtr packet;
    bool video = true;

    bool isKey() const { return packet && (packet->flags & AV_PKT_FLAG_KEY); }
};

// Takes the packets of an encoding; the encoding's thread calls it and it never blocks.
class EncodedPacketSink
{
public:
    virtual ~EncodedPacketSink() = default;
    virtual void pushPacket(const std::shared_ptr<const EncodedStreams> &p_streams, const AVPacket *p_packet,
                            bool p_video) = 0;
};
