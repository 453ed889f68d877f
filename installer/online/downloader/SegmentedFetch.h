#pragma once

// A large file over several connections at once, in pieces: every connection asks for one closed byte
// range at a time and, when it is done, for the next piece no one has taken yet, so that the bytes
// arrive nearly in order and the digest and the decoding, which take them in order, keep up with the
// transfer instead of catching up after it. The pieces are closed ranges: this system's WinINet reads
// the rest of an answer before it lets a connection go, so an answer that runs on to the end of the
// file cannot be left early without receiving the whole file once more (the rest of a file that comes
// as one stream, read to its end anyway, is the only open range asked for). An answer shorter than its
// piece keeps its bytes, and the rest of the piece is asked for. A connection done with its piece is
// kept alive for the next one. A broken piece fails the whole transfer, and what was
// received from the start without a gap is kept for the retry to resume from.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/HttpConnection.h"

struct Segmenting {
    // Files at least this large are split; 0 never splits. A file that may be split is first asked for
    // up to this many bytes, and its server's answer tells its length.
    std::int64_t threshold = 16 * 1048576;
    // Connections per file, the one already open included.
    unsigned connections = 4;
    // A file un-compressed as it arrives is first asked for this many bytes, on one connection. The rest
    // comes over several connections when its decoder has spent most of that time waiting for them
    // (the connection, not the decoder, sets the pace), else as one stream.
    std::int64_t probe = 4 * 1048576;
    // The largest piece of the rest asked for at once. Each connection takes its share of what no one has
    // taken yet, at most this much and at least a sixteenth of it, so that the pieces shrink towards the
    // end and the connections finish together.
    std::int64_t piece = 4 * 1048576;
    // The most one read of a connection asks for (see ReadSize): every connection holds that much.
    std::size_t largestRead = 1048576;
};

// Byte ranges [first, end) of a file, in order, none touching another.
using ByteRanges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Fetches the bytes of `url` from `from` to its `length` into `file` (a HANDLE opened for writing, each
// piece written at its place). `lead`, when given, is an answer already streaming the bytes from `from`
// up to `leadEnd` (a closed range): the calling thread reads it, then takes pieces as the others do. The
// bytes from `leadEnd` on come in pieces (see Segmenting::piece) over `segmenting.connections`
// connections, except those in `kept`: ranges past `leadEnd` already in the file (an earlier attempt's
// pieces beyond its gap), which nobody asks for. Reports the bytes in the file so far, `from`, `kept`
// and all pieces, to `listener`, one call at a time. `seen` sees every piece's bytes as they are written
// (offset, bytes, size), on the thread that wrote them. Answers the bytes from the start in the file
// without a gap (`length` when everything arrived). Throws the first failure of any piece
// (HttpConnection's exceptions, SysError, or what the listener or `seen` threw) after every connection
// has stopped; `written` then holds the gap-free count.
using SegmentBytes = std::function<void(std::int64_t offset, const char* data, std::uint32_t size)>;
void fetchPieces(const std::string& url, HttpConnection::Response* lead, std::int64_t from,
                 std::int64_t leadEnd, void* file, std::int64_t length, const ByteRanges& kept,
                 const Segmenting& segmenting, HttpConnection::ProgressListener& listener,
                 std::int64_t& written, const SegmentBytes& seen);

// The answer for the bytes of `url` from `first` to `last` (to the end when `last` is -1) of a file of
// `length` bytes, plain HTTP allowed, the status checked. Throws HttpConnection's exceptions, and
// network_error 713 "Unexpected range in the answer" when the answer holds another range or names
// another length.
HttpConnection::Response connectRange(const std::string& url, std::int64_t first, std::int64_t last,
                                      std::int64_t length);
// Throws network_error 713 "Unexpected range in the answer".
[[noreturn]] void throwUnexpectedRange();
