#pragma once

#include <QtGlobal>

class QDebug;
class QString;

namespace gpu {

// Outcome of a graphics call, with the usual Windows result values so that
// log lines read the same whatever backend runs. Bit 31 set means failure;
// callers log the code in hexadecimal.
class Result
{
public:
    enum Code : quint32 {
        Ok = 0x00000000u,
        Occluded = 0x087A0001u,        // presented nothing: the window is not visible
        NotImplemented = 0x80004001u,
        Fail = 0x80004005u,            // unspecified failure (also: shader compilation failed)
        OutOfMemory = 0x8007000Eu,
        InvalidArg = 0x80070057u,
        Unsupported = 0x887A0004u,     // the platform cannot provide this (no OpenGL, ...)
        DeviceRemoved = 0x887A0005u,   // the device or its context is gone
        WasStillDrawing = 0x887A000Au, // map with MapDoNotWait: the GPU has not finished the copy yet
    };

    constexpr Result(quint32 code = Ok) : m_code(code) {}

    constexpr quint32 code() const { return m_code; }
    constexpr bool succeeded() const { return (m_code & 0x80000000u) == 0; }
    constexpr bool failed() const { return !succeeded(); }
    constexpr explicit operator bool() const { return succeeded(); }

    // "0x80004005"
    QString toHex() const;

    friend constexpr bool operator==(Result a, Result b) { return a.m_code == b.m_code; }
    friend constexpr bool operator!=(Result a, Result b) { return a.m_code != b.m_code; }

private:
    quint32 m_code;
};

QDebug operator<<(QDebug debug, Result result);

} // namespace gpu
