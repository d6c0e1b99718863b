#pragma once
// The archive of every file the installer installs, built into the program.
#include <cstdint>
#include <span>

std::span<const uint8_t> EmbeddedPayload();
