// The behaviour areas of the Windows client; each records failures through Check.
#pragma once

#include <string>

namespace orvane::wintest {

/// Every suite file loaded in turn into one object: results, properties and events (with the
/// properties a sink reads at each event) equal those of the native build.
void Loads(const std::string& expected, const std::string& suite, bool byName);

/// Sinks that change the arguments of ChunkFound and LoadProgress, and sinks that fail.
void Sinks(const std::string& suite);

/// Decoding and file failures: failure HRESULTs with error info, the old bitmap kept.
void Errors(const std::string& expected, const std::string& suite);

/// DrawToDC on a 32-bit DIB section against the native software device's images.
void Draw(const std::string& expected, const std::string& suite);

/// Connection points and their enumerators, class info, error info support, the dispatch
/// conversions of by-reference arguments.
void Objects(const std::string& suite);

/// DllCanUnloadNow after the last release, and a copy of the DLL without zlib1.dll beside it.
void Unload(const std::string& dll, const std::string& suite);

/// Strings and arrays between automation types and bytes.
void Conversions();

} // namespace orvane::wintest
