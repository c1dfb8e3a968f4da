#pragma once
// Files that save work between runs (baked sprites, rendered sounds) under the user's cache folder.
// Each file carries a key that names exactly what it holds (what, which version of the code that
// made it, at which size) and a checksum of its bytes; a file whose key or checksum does not match,
// or that is cut short, is treated as missing and made again. Nothing in the cache is ever needed:
// a folder that cannot be written only costs the time to make things anew.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// $XDG_CACHE_HOME/mindi, else $HOME/.cache/mindi; empty when neither is set.
std::string defaultCacheDir();

// The payload of the file at `path` if it is a regular file, whole, written with `key` and holds at
// most maxBytes (what the caller can use: a sprite's exact size); false otherwise, as for a missing
// file. Opening never blocks, and nothing is allocated before the lengths agree with the file's size.
bool readCacheFile(const std::string& path, uint64_t key, std::vector<uint8_t>& payload,
                   uint64_t maxBytes = UINT64_MAX);
// Writes the file whole or not at all (a temporary file renamed over it), creating its folder.
bool writeCacheFile(const std::string& path, uint64_t key, const void* data, size_t bytes);

}  // namespace platform
