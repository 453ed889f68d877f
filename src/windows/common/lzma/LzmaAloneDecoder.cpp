/*
 * Turns one LZMA "alone" stream into plain bytes, pulling input through one callback and pushing
 * output through another, with the LZMA SDK doing the decoding. decodeAlone reads the header, lets
 * the SDK allocate the dictionary from its properties, then loops: refill the input once it is
 * used up, decode into the dictionary, hand the new bytes to `write` straight from there. The loop
 * ends at an end marker, at the declared size or with a DecodeError. Decoder and input buffer
 * belong to the call, so an exception from either callback frees both.
 */
#include "LzmaAloneDecoder.h"

#include <cstdlib>
#include <memory>

#include "errors/MrxError.h"

extern "C" {
#include "LzmaDec.h"
}

namespace lzma {
namespace {

constexpr std::size_t kHeaderSize = LZMA_PROPS_SIZE + 8;
constexpr std::size_t kInputSize = 1 << 18;

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc allocator = {allocate, release};

// LzmaDec_Construct clears the state's pointers, so the destructor may free it even when
// LzmaDec_Allocate failed or never ran. A copy would free the same dictionary twice.
struct Decoder {
    CLzmaDec state;
    Decoder() { LzmaDec_Construct(&state); }
    ~Decoder() { LzmaDec_Free(&state, &allocator); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// `read` may give less than asked, so it is called until the buffer is full. A result below `size`
// means the input ended.
std::size_t readFully(const ReadFunction& read, unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = read(buffer + done, size - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

std::uint64_t decodeAlone(const ReadFunction& read, const WriteFunction& write) {
    unsigned char header[kHeaderSize];
    if (readFully(read, header, kHeaderSize) != kHeaderSize) {
        MRX_THROW(DecodeError, "LZMA stream shorter than its header");
    }
    std::uint64_t declaredSize = 0;
    // Little-endian, so the last byte goes in first: size bytes 00 01 00 00 00 00 00 00 give (1 <<
    // 8) | 0 = 256.
    for (int i = 7; i >= 0; --i) declaredSize = (declaredSize << 8) | header[LZMA_PROPS_SIZE + i];
    const bool sizeKnown = declaredSize != UINT64_MAX;

    Decoder decoder;
    const SRes allocated = LzmaDec_Allocate(&decoder.state, header, LZMA_PROPS_SIZE, &allocator);
    if (allocated == SZ_ERROR_MEM) MRX_THROW(DecodeError, "not enough memory for the LZMA dictionary");
    if (allocated != SZ_OK) MRX_THROW(DecodeError, "unsupported LZMA properties");
    LzmaDec_Init(&decoder.state);
    CLzmaDec& state = decoder.state;

    const std::unique_ptr<unsigned char[]> input(new unsigned char[kInputSize]);
    std::size_t inputPosition = 0;
    std::size_t inputSize = 0;
    bool inputEnded = false;
    // Bytes read here are kept: the loop starts with them, and with total already equal to
    // declaredSize its first pass only checks the ending.
    if (sizeKnown && declaredSize == 0) {
        // A header alone holds an empty content: there is no data to judge.
        inputSize = read(input.get(), kInputSize);
        inputEnded = inputSize == 0;
        if (inputEnded) return 0;
    }
    std::uint64_t total = 0;
    for (;;) {
        if (inputPosition == inputSize && !inputEnded) {
            inputSize = read(input.get(), kInputSize);
            inputPosition = 0;
            inputEnded = inputSize == 0;
        }
        // Once the declared size is out, the data must end there: the range coder finished, or an end
        // marker next. The decoder asks for more input until it can tell, so the verdict is the same
        // wherever the reads end; a stream whose data runs on is refused, as the reference tools do.
        const bool atSize = sizeKnown && total == declaredSize;
        // The dictionary is circular and the SDK leaves the wrap to its caller. Its bytes have
        // already gone to `write`, but stay in place as history for later matches.
        if (state.dicPos == state.dicBufSize) state.dicPos = 0;
        SizeT limit = state.dicBufSize;
        // Stops the output at the declared size: with 100 declared, 70 out, dicPos 10 and a buffer
        // of 64, 30 <= 54 gives limit 40. This also keeps total from passing declaredSize, so the
        // subtraction cannot wrap.
        if (sizeKnown && declaredSize - total <= state.dicBufSize - state.dicPos) {
            limit = state.dicPos + static_cast<SizeT>(declaredSize - total);
        }
        const ELzmaFinishMode finish = atSize ? LZMA_FINISH_END : LZMA_FINISH_ANY;
        const SizeT before = state.dicPos;
        // In: the bytes available; out: the bytes the decoder took.
        SizeT consumed = inputSize - inputPosition;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes result =
            LzmaDec_DecodeToDic(&state, limit, input.get() + inputPosition, &consumed, finish, &status);
        inputPosition += consumed;
        const SizeT produced = state.dicPos - before;
        // Comes before the result is judged, so bytes decoded ahead of an error still reach
        // `write`.
        if (produced > 0) {
            write(state.dic + before, produced);
            total += produced;
        }
        if (result != SZ_OK && atSize) {
            MRX_THROW(DecodeError,
                      "LZMA data runs on past its declared size of " << declaredSize << " bytes");
        }
        if (result != SZ_OK) MRX_THROW(DecodeError, "corrupt LZMA data after " << total << " bytes");
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            if (sizeKnown && total != declaredSize) {
                MRX_THROW(DecodeError,
                          "LZMA stream ended after " << total << " of " << declaredSize << " bytes");
            }
            return total;
        }
        if (atSize && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) return total;
        // Ended input alone is no failure, as the decoder may still have output to give; only a
        // pass without any progress proves truncation.
        if (consumed == 0 && produced == 0 && inputEnded) {
            MRX_THROW(DecodeError, "LZMA stream truncated after " << total << " bytes");
        }
    }
}

}  // namespace lzma
