#pragma once
// The checksum that seals the link's own small files on the instrument (the journals of its
// writes), and the content they name.
#include <cstddef>
#include <cstdint>

// CRC-32 (the polynomial of zip and PNG).
uint32_t Crc32(const uint8_t* data, size_t size);
