// The "zcmp" compressed block: a 16-byte header and a zlib stream or stored bytes.
//
// Header (little-endian): +0 reserved, +4 unpacked size, +8 packed size, +12 flags (bit 0: the
// payload is stored as it is), +13 reserved; the payload starts at +16. Pak entries hold the
// block as it is; a loose compressed file begins with the four bytes "zcmp" and the block
// follows at offset 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The size of the block header.
constexpr size_t kZcmpHeaderSize = 16;
// The largest unpacked size believed: deflate cannot expand more than about 1032:1, and no data
// file of the game comes near this cap.
constexpr uint32_t kZcmpMaxUnpacked = 256u << 20;

// Whether a block of `payload` bytes can unpack to `unpacked` bytes: no more than the cap, and no
// more than deflate's largest ratio (about 1032:1) allows.
bool ZcmpSizesArePlausible(uint32_t unpacked, uint64_t payload);

// True when the bytes begin with the "zcmp" magic of a compressed loose file.
bool HasZcmpMagic(const void* data, size_t size);

// Unpacks a block of `available` bytes: a new buffer of the unpacked size (zero-filled before
// inflating), or null when the block is short, its header claims more than it holds, its sizes
// are implausible, the buffer cannot be had, or the stream does not inflate to exactly the
// unpacked size. A stream that
// fills the output and then runs on, or whose checksum is wrong after the full output, is taken.
// The unpacked size goes to *unpackedSize when given.
std::unique_ptr<uint8_t[]> UnpackZcmpBlock(const void* block, size_t available, uint32_t* unpackedSize = nullptr);

// Inflates a zlib stream (RFC 1950) into a new zero-filled buffer of exactly `unpacked` bytes;
// null on failure under the rules above.
std::unique_ptr<uint8_t[]> InflateToBuffer(const void* stream, size_t length, uint32_t unpacked);
