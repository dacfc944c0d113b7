// The hashes by which names and byte blocks are looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// h = h * 23 + c' over the bytes of a name, where c' is the byte sign-extended to 32 bits with
// bit 5 cleared: names that differ only in the case of A to Z hash alike (so do some other pairs,
// such as "/" and the control byte 0x0F). The empty name (and null) hashes to 0. 32-bit wrap.
uint32_t HashName(const char* name);
uint32_t HashName(std::string_view name);

// The second hash of a pak path: h = h * 5 + lower(c), with c sign-extended and lower touching
// only A to Z. 32-bit wrap; the empty path (and null) hashes to 0.
uint32_t HashPakSecond(const char* path);
uint32_t HashPakSecond(std::string_view path);

// Bob Jenkins' 1996 lookup2 hash of a byte block with initial value 0; a length of 0 gives
// 0xFFFFFFFF instead. Bytes are taken little-endian twelve at a time, whatever the host.
uint32_t HashBytes(const void* data, size_t length);
