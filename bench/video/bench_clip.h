#pragma once

// The benchmarks' input and the peer command: a 1080p30 clip (20 seconds
// unless asked otherwise) with stereo 48 kHz audio, exported to 1264 × 720
// at 2.7 Mbit/s.

#include <filesystem>
#include <string>

namespace qf::bench {

// Where the benchmarks keep the clip between runs: a folder of the system's
// temporary directory.
std::filesystem::path defaultClipFolder();

// Makes the clip of that many seconds on first use in the given folder
// (ffmpeg command line).
std::filesystem::path benchClip(const std::filesystem::path& folder = defaultClipFolder(), int seconds = 20);

// The ffmpeg command line doing the transcoder's job with the same x264
// preset (medium, libx264's default), profile, level, key-frame interval,
// closed GOP, centred crop to the output's aspect, AAC-LC 44.1 kHz stereo
// and the index at the front.
std::string peerCommand(const std::filesystem::path& input, const std::filesystem::path& output);

// Runs one export with the service's settings; returns 0 on success.
int exportOnce(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace qf::bench
