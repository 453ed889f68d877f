#pragma once

// A large file over several connections at once: the answer already streaming keeps the first segment,
// and each further segment comes over a connection of its own as a closed byte range, written at its
// place in the same file. Used by HttpTransport when the server answered 200 with "Accept-Ranges: bytes"
// and a length worth splitting; a broken segment fails the whole transfer, and what was received from
// the start without a gap is kept for the retry to resume from.

#include <cstdint>
#include <functional>
#include <string>

#include "HttpConnection.h"

struct Segmenting {
    // Files at least this large are split; 0 never splits.
    std::int64_t threshold = 16 * 1048576;
    // Connections per file, the one already open included.
    unsigned connections = 4;
    // A file un-compressed as it arrives starts on one connection: its decoder takes the bytes in
    // order, so the bytes of further segments would only be decoded after the transfer. After this many
    // bytes the rest is split all the same when the decoder has spent most of its time waiting for
    // them (the connection, not the decoder, sets the pace).
    std::int64_t probe = 4 * 1048576;
};

// Reads `response` (an answer for `url` whose body runs from byte `from` to the file's `length`, read
// up to `from` already) into `file` (a HANDLE opened for writing), the bytes from `from` on split into
// `connections` segments. Reports the bytes written so far, `from` and all segments, to `listener`,
// one call at a time. Answers the bytes from the start written without a gap (`length` when
// everything arrived). Throws the first failure of any segment (HttpConnection's
// exceptions, SysError, or what the listener threw) after every segment has stopped; `written` then
// holds the gap-free count. `leading`, when given, sees the bytes of the first segment as they are
// written (offset, bytes, size), on the caller's thread, so that they can be hashed without reading
// them back.
using SegmentBytes = std::function<void(std::int64_t offset, const char* data, std::uint32_t size)>;
void fetchSegments(const std::string& url, HttpConnection::Response& response, void* file,
                   std::int64_t length, unsigned connections, HttpConnection::ProgressListener& listener,
                   std::int64_t& written, const SegmentBytes& leading = SegmentBytes(),
                   std::int64_t from = 0);
