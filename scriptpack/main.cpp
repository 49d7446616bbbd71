// scriptpack: compiles an event script in two passes into one data image.
#include <cstdio>
#include <new>

#include "depfile.h"
#include "diagnostics.h"
#include "image.h"
#include "inputs.h"
#include "passes.h"
#include "program_info.h"
#include "scopes.h"
#include "textchain_version.h"
#include "token_replay.h"

namespace {

const char kDatName[] = "COURCE.DAT";
const char kStrName[] = "COURCE.STR";
const char kMesName[] = "COURCE.MES";
const char kLabelHeaderName[] = "mf_label.h";
const char kWorkdirVariable[] = "SCRIPTPACK_WORKDIR";

// The working files lie in SCRIPTPACK_WORKDIR when it is set; source, image and included files
// stay relative to the current directory.
void name_working_files(CompilerState& st) {
    const char* folder = environment_value(kWorkdirVariable);
    auto place = [folder](const char* name) {
        return folder ? name_in_folder(folder, name) : std::string(name);
    };
    st.labelHeaderName = place(kLabelHeaderName);
    st.datName = place(kDatName);
    st.strName = place(kStrName);
    st.mesName = place(kMesName);
}

const char kHelp[] =
    "Usage: scriptpack SOURCE_FILE DEST_FILE\n"
    "Compile an event script into one data image of at most 65536 bytes.\n"
    "\n"
    "  SOURCE_FILE  the event script: Shift-JIS text, CR LF line ends; files it\n"
    "               includes are named relative to the working directory\n"
    "  DEST_FILE    the data image to write\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Also writes, in the working directory: the label header mf_label.h and the\n"
    "working files COURCE.DAT, COURCE.STR and COURCE.MES, which stay on disk.\n"
    "Errors are printed on standard output, in Shift-JIS.\n"
    "\n"
    "Environment:\n"
    "  SCRIPTPACK_WORKDIR  the folder for those four files instead\n"
    "  SCRIPTPACK_DEPFILE  after a successful run, write there a make-style rule\n"
    "                      naming the image, the source and every included file\n"
    "\n"
    "Exit status: 0 success; 1 wrong arguments, a fatal error or any reported\n"
    "error; 2 the image cannot be opened again; 5 the image is over 65536 bytes.\n"
    "\n"
    "See scriptpack(1) and textchain(5).\n";

void print_usage() {
    console_puts(stdout, "scriptpack.exe version 1.2 for Moorfell VKT\n");
    console_puts(stdout, "Usage: scriptpack source_file dest_file\n");
    console_puts(stdout, "Ver. 2000.07.11\n");
}

// A source or image that is one of the files the run itself writes would be lost or corrupted.
void refuse_working_file(CompilerState& st, const char* name, bool labelHeaderToo = true) {
    const std::string* fixed[] = {&st.labelHeaderName, &st.datName, &st.strName, &st.mesName};
    for (const std::string* working : fixed)
        if ((labelHeaderToo || working != &st.labelHeaderName) && same_file(name, working->c_str()))
            report_fatal(st, ERR_FILE_OPEN, name);
}

// Writing the image or the label header over the source, or the image over a working file,
// would lose data: such names are refused before anything is written.
void refuse_clashing_names(CompilerState& st, const char* source, const char* dest) {
    refuse_working_file(st, source);
    if (same_file(dest, source)) report_fatal(st, ERR_FILE_OPEN, dest);
    refuse_working_file(st, dest);
}

void open_output(CompilerState& st, OutFile& out, const char* name) {
    if (!out_open(out, name, false)) report_fatal(st, ERR_FILE_OPEN, name);
}

void close_output(CompilerState& st, OutFile& out) {
    if (!out_close(out)) report_fatal(st, ERR_FILE_WRITE, static_cast<uint16_t>(out.failedByte));
}

}  // namespace

void run_pass1(CompilerState& st, const char* sourceName) {
    st.locationCounter = 0;
    st.rootScope = scope_new(st, nullptr);
    st.currentScope = st.rootScope;
    st.lineNumber = 1;
    st.passNumber = 1;
    st.braceDepth = 0;
    recording_start(st);
    InFile source;
    if (!in_open(source, sourceName, true)) report_fatal(st, ERR_FILE_OPEN, sourceName);
    record_input(st, sourceName);
    recording_opened(st, sourceName, source);
    pass1_statements(st, source);
    recording_read_whole(st, sourceName, source);
    if (st.braceDepth != 0) report_fatal(st, ERR_BRACE_COUNT);
    in_close(source);
    recording_end_pass1(st);
    st.codeSize = st.locationCounter;
}

void run_pass2(CompilerState& st, const char* datName, const char* strName, const char* mesName,
               const char* sourceName) {
    st.currentScope = st.rootScope;
    st.stringTable = scope_new(st, nullptr);
    st.lineNumber = 1;
    st.passNumber = 2;
    st.stringPoolOffset = 0;
    st.stringPoolSize = 0;
    for (uint16_t& entry : st.messageIndex) entry = kAbsent;
    st.messageOffset = 0;
    st.highestMessageNumber = 0;
    st.codeWritten = 0;
    st.commandBuffer.reserve(256);
    // Replayed, the source is still opened here, as reading it needed, but never read.
    bool replay = replay_begin(st);
    InFile source;
    if (!in_open(source, sourceName, true, replay ? 1 : kInBufferSize))
        report_fatal(st, ERR_FILE_OPEN, sourceName);
    open_output(st, st.datFile, datName);
    open_output(st, st.strFile, strName);
    open_output(st, st.mesFile, mesName);
    pass2_statements(st, source);
    recording_drop(st);
    close_output(st, st.datFile);
    close_output(st, st.strFile);
    close_output(st, st.mesFile);
    in_close(source);
    // Pass 2 reading other statements than pass 1 (a file changed between the passes) would
    // leave every label offset wrong.
    if (st.codeWritten != st.codeSize) report_fatal(st, ERR_OTHER, kTextPassesDisagree);
    st.stringPoolSize = st.stringPoolOffset;
}

int main(int argc, char** argv) {
    console_binary();
    if (!console_choose_encoding("scriptpack")) return 1;
    int status = help_or_version(argc, argv, "scriptpack", kHelp, TEXTCHAIN_VERSION);
    if (status >= 0) return status;
    if (argc != 3) {
        print_usage();
        return 1;
    }
    static CompilerState st;
    st.tokenText = new (std::nothrow) char[kTokenBufferSize];
    st.valueText = new (std::nothrow) char[kTokenBufferSize];
    if (!st.tokenText || !st.valueText) return 1;
    const char* source = argv[1];
    const char* dest = argv[2];
    // Named before anything can be reported, so that every report shows the source file.
    st.sourceName = source;
    name_working_files(st);
    refuse_clashing_names(st, source, dest);
    // Runs in one folder take turns on the working files: the lock on the label header lasts
    // until it is closed, after the image. While this run waited, another one may have made the
    // other working files; the label header itself may just have been made by this run.
    if (!out_open_locked(st.labelHeader, st.labelHeaderName.c_str(), true))
        report_fatal(st, ERR_FILE_OPEN, "open label_buffer");
    refuse_working_file(st, source, false);
    refuse_working_file(st, dest, false);
    if (!out_empty(st.labelHeader)) report_fatal(st, ERR_FILE_OPEN, "open label_buffer");

    run_pass1(st, source);
    run_pass2(st, st.datName.c_str(), st.strName.c_str(), st.mesName.c_str(), source);
    // The working files exist by now, so an image named like one of them is caught here even
    // when no such file was there at the start. Every included file is known by now too.
    refuse_working_file(st, dest);
    if (is_input_file(st, dest)) report_fatal(st, ERR_FILE_OPEN, dest);
    link_image(st, st.datName.c_str(), st.strName.c_str(), st.mesName.c_str(), dest);
    close_output(st, st.labelHeader);
    console_flush(stdout);
    status = check_image_size(st, dest);
    if (status == 0)
        write_depfile(st, dest, {dest, st.labelHeaderName, st.datName, st.strName, st.mesName});
    return status;
}
