// The key decoder on any byte stream, cut into random pieces that arrive at random times.
//
// Checked besides the sanitizers: a decoder fed the same bytes at one moment gives the
// same keys however the bytes are cut, and however late they are fed; the deadline counts
// from the latest byte; once it has passed, expire() leaves nothing unfinished and gives no
// key but Esc (or the Alt key that ESC O is), so nothing that timed out is ever typed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"

using console::Key;
using console::KeyDecoder;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<Key> whole(const std::string& bytes) {
    KeyDecoder d;
    std::vector<Key> out;
    d.feed(bytes, 0, out);
    return out;
}

// Keys that expire() added from out[before] on: Esc keys, or Alt+Shift+O for ESC O.
void check_expired(const std::vector<Key>& out, size_t before) {
    for (size_t i = before; i < out.size(); ++i)
        check(out[i] == console::char_key(27) || out[i] == console::ext_key(24),
              "expire() gave a key other than Esc");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input is the stream; read from its end, it also says how to cut and time it.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider plan(data, size);

    // Cut and fed at any times, with no expire() between: the same keys as the stream in
    // one piece.
    {
        KeyDecoder d;
        std::vector<Key> out;
        int64_t now = 0;
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t n = plan.ConsumeIntegralInRange<size_t>(1, bytes.size() - pos);
            now += plan.ConsumeIntegralInRange<int64_t>(0, 2 * KeyDecoder::esc_timeout_ns);
            d.feed(std::string_view(bytes).substr(pos, n), now, out);
            pos += n;
        }
        check(out == whole(bytes), "cutting the stream changed its keys");
    }

    // Cut and spread over time, with expire() called between pieces.
    FuzzedDataProvider timing(data, size);
    KeyDecoder d;
    std::vector<Key> out;
    int64_t now = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t n = timing.ConsumeIntegralInRange<size_t>(1, bytes.size() - pos);
        now += timing.ConsumeIntegralInRange<int64_t>(0, 2 * KeyDecoder::esc_timeout_ns);
        d.feed(std::string_view(bytes).substr(pos, n), now, out);
        pos += n;
        if (auto due = d.deadline_ns()) {
            check(*due == now + KeyDecoder::esc_timeout_ns, "deadline not one timeout after the latest byte");
        }
        if (timing.ConsumeBool()) {
            now += timing.ConsumeIntegralInRange<int64_t>(0, 2 * KeyDecoder::esc_timeout_ns);
            const size_t before = out.size();
            d.expire(now, out);
            check_expired(out, before);
            if (auto due = d.deadline_ns()) check(*due > now, "expire() left a sequence past its deadline");
        }
    }
    if (auto due = d.deadline_ns()) {
        const size_t before = out.size();
        d.expire(*due, out);
        check_expired(out, before);
        check(!d.deadline_ns(), "expire() at the deadline left something unfinished");
    }
    return 0;
}
