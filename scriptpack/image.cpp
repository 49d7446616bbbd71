// The link step joins the intermediate files and the message index into the data image.
#include "image.h"

#include <cstdio>

#include "console_text.h"
#include "diagnostics.h"

namespace {

void copy_file(CompilerState& st, InFile& in, OutFile& out) {
    const unsigned char* data = nullptr;
    size_t count = 0;
    while (in_next_chunk(in, data, count)) write_block(st, out, data, count);
    // The loop above ends both at the end of the file and on a failed read; only this flag tells a
    // cut-off copy from a whole one.
    if (in.readError) report_fatal(st, ERR_FILE_READ, kAbsent);
}

void open_input(CompilerState& st, InFile& in, const char* name) {
    if (!in_open(in, name, false)) report_fatal(st, ERR_FILE_OPEN, name);
}

}  // namespace

// The low byte comes first whatever the host's byte order: 0x1234 is stored as 34 12.
void store_u16(unsigned char* place, uint16_t value) {
    place[0] = static_cast<unsigned char>(value & 0xFF);
    place[1] = static_cast<unsigned char>(value >> 8);
}

int put_u16(uint16_t value, OutFile& out) {
    unsigned char bytes[2];
    store_u16(bytes, value);
    return out_write(out, bytes, 2) ? 0 : -1;
}

void write_block(CompilerState& st, OutFile& out, const void* bytes, size_t count) {
    if (!out_write(out, bytes, count))
        report_fatal(st, ERR_FILE_WRITE, static_cast<uint16_t>(out.failedByte));
}

// Runs after pass 2, which sets stringPoolSize and closes the three working files read here.
void link_image(CompilerState& st, const char* datName, const char* strName, const char* mesName,
                const char* destName) {
    InFile dat, str, mes;
    open_input(st, dat, datName);
    open_input(st, str, strName);
    open_input(st, mes, mesName);
    // Opened last, so a working file that cannot be opened ends the run before the image is
    // touched.
    if (!out_open(st.destFile, destName, false)) report_fatal(st, ERR_FILE_OPEN, destName);

    // Slots run from 0 to the highest number: a highest of 4 gives 5 entries and a header word of
    // 10 bytes. Numbers no message used keep the kAbsent that pass 2 filled in, and a script
    // without messages still gets one entry.
    unsigned entries = st.highestMessageNumber + 1u;
    uint16_t header[3] = {st.codeSize, st.stringPoolSize, static_cast<uint16_t>(2 * entries)};
    for (uint16_t word : header)
        if (put_u16(word, st.destFile) != 0) report_fatal(st, ERR_FILE_WRITE, word);
    copy_file(st, dat, st.destFile);
    copy_file(st, str, st.destFile);
    unsigned char index[2 * kMessageSlots];
    for (unsigned n = 0; n < entries && n < kMessageSlots; ++n)
        store_u16(index + 2 * n, st.messageIndex[n]);
    write_block(st, st.destFile, index, 2 * entries);
    copy_file(st, mes, st.destFile);

    in_close(dat);
    in_close(str);
    in_close(mes);
    // Closing comes before check_image_size, which measures the file on disk by name.
    if (!out_close(st.destFile))
        report_fatal(st, ERR_FILE_WRITE, static_cast<uint16_t>(st.destFile.failedByte));
}

int check_image_size(CompilerState& st, const char* destName) {
    unsigned long long length = 0;
    if (!file_length(destName, length)) {
        console_puts(stderr, "file open error\n");
        return 2;
    }
    // Exactly 65536 bytes pass and 65537 do not. The oversized image stays on disk, and status 5
    // takes precedence over errorFlag.
    if (length > kImageLimit) {
        console_puts(stdout, "\a\a\a");
        console_flush(stdout);
        console_printf(stderr, kTextSizeOver, static_cast<unsigned>(kImageLimit));
        console_puts(stderr, kTextSplitFile);
        return 5;
    }
    return st.errorFlag;
}
