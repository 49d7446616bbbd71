// libFuzzer target: any bytes as a data image. A fault must name a byte inside the file or its
// end; an image that reads must list, as text, UTF-8 and JSON, without any read out of bounds
// (the sanitizers watch) and with records that tile the code block exactly.
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image_listing.h"
#include "image_reader.h"

// Checked in every build: the fuzz build is optimised and NDEBUG would drop an assert.
static void require(bool holds) {
    if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    std::vector<unsigned char> bytes(data, data + size);  // exactly the file: nothing beyond it
    Image image;
    Fault fault;
    if (!read_image(bytes.data(), bytes.size(), image, fault)) {
        require(fault.byte <= size && !fault.what.empty());
        return 0;
    }
    std::size_t next = 0;
    for (const CommandRecord& record : image.commands) {
        require(record.offset == next);
        next += 4 + 2 * record.count;
    }
    require(next == image.code_size);
    PeekState state;
    state.out = sink;
    state.err = sink;
    for (Form form : {Form::raw, Form::utf8}) {
        state.form = form;
        list_image(state, image);
    }
    state.form = Form::json;
    image_json(state, image);
    require(!state.failed);
    return 0;
}
