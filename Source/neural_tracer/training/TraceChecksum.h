#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Tavrin
{

// MD5 digests as the trace metadata records them: 32 lowercase hexadecimal digits.
namespace TraceChecksum
{
std::string ofBytes (const void* data, std::size_t size);
// None when the file cannot be read.
std::optional<std::string> ofFile (const std::string& path);
} // namespace TraceChecksum

} // namespace Tavrin
