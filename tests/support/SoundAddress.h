#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace tsd::test {

// A data address of half a second of silence as a WAV sound (8-bit samples, 8 kHz, one
// channel): what any media element can play.
inline std::string silentSoundAddress() {
    constexpr unsigned kSamples = 4000;
    std::string wav = "RIFF";
    const auto add = [&wav](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    add(36 + kSamples, 4);
    wav += "WAVEfmt ";
    add(16, 4);    // the format's size
    add(1, 2);     // plain samples
    add(1, 2);     // one channel
    add(8000, 4);  // samples a second
    add(8000, 4);  // bytes a second
    add(1, 2);     // bytes a sample
    add(8, 2);     // bits a sample
    wav += "data";
    add(kSamples, 4);
    wav += std::string(kSamples, static_cast<char>(0x80));  // silence
    std::unique_ptr<gchar, decltype(&g_free)> base64(
        g_base64_encode(reinterpret_cast<const guchar*>(wav.data()), wav.size()), g_free);
    return std::string("data:audio/wav;base64,") + base64.get();
}

}  // namespace tsd::test
