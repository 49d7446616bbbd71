// The reporter and its message table. Every Japanese text is Shift-JIS, as the console expects.
#include "diagnostics.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console_text.h"

const char kTextStringBug[] = "Tovin\x97p\x8a\xd6\x90\x94\x82\xc5\x83o\x83O";  // sjis: Tovin用関数でバグ
const char kTextIfEndif[] = "#if #endif\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2";  // sjis: #if #endifがおかしい
const char kTextElse[] = "#else\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2";  // sjis: #elseがおかしい
const char kTextEndifTooMany[] = "#endif\x82\xaa\x91\xbd\x82\xa2 1";  // sjis: #endifが多い 1
const char kTextPassesDisagree[] = "pass 1 and pass 2 laid out different code";
const char kTextBranchesDisagree[] = "pass 1 and pass 2 took different branches";
// The literal is cut wherever a hex digit follows an escape: "\x83" and "f" in one piece would be
// read as a single, longer escape.
const char kTextSizeOver[] =
    "\n\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x83T\x83" "C\x83Y\x82\xaa(%u)byte\x82\xf0\x89z\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81" "B\n";  // sjis: \nデータファイルのサイズが(%u)byteを越えています。\n
const char kTextSplitFile[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x95\xaa\x8a\x84\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n";  // sjis: ファイルを分割してください。\n

namespace {

const char kCallProgrammer[] =
    "\x83v\x83\x8d\x83O\x83\x89\x83\x80\x92S\x93\x96\x8e\xd2\x81iOrsk\x81j\x82\xf0\x8c\xc4\x82\xf1\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2\n";  // sjis: プログラム担当者（Orsk）を呼んでください\n
const char kOtherError[] = "\x82\xbb\x82\xcc\x91\xbc\x82\xcc\x83G\x83\x89\x81[\x82\xc5\x82\xb7\x81" "B\n";  // sjis: その他のエラーです。\n

// Gives the message for a code, or null for a code that has none. A message may hold one
// placeholder at most, since put_message fills only the first: %s takes the report's text and %x
// its 16-bit value. The kind must suit the report function called, because the text forms pass 0
// as the value and the value forms pass no text.
const char* message_of(ErrorCode code) {
    switch (code) {
        case ERR_SYSTEM_BUG:
            return "\x83V\x83X\x83" "e\x83\x80\x82\xc9\x83o\x83O\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7(%s)\n";  // sjis: システムにバグがあります(%s)\n
        case ERR_FILE_OPEN:
            return "\x83t\x83@\x83" "C\x83\x8b\x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[(%s)\n";  // sjis: ファイルオープンエラー(%s)\n
        case ERR_FILE_READ:
            return "\x83t\x83@\x83" "C\x83\x8b\x83\x8a\x81[\x83h\x83G\x83\x89\x81[(%x)\n";  // sjis: ファイルリードエラー(%x)\n
        case ERR_FILE_WRITE:
            return "\x83t\x83@\x83" "C\x83\x8b\x83\x89\x83" "C\x83g\x83G\x83\x89\x81[(%x)\n";  // sjis: ファイルライトエラー(%x)\n
        case ERR_SYNTAX:
            return "\x95\xb6\x96@\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7(%s)\n";  // sjis: 文法に誤りがあります(%s)\n
        case ERR_LABEL_DEFINITION:
            return "\x83\x89\x83x\x83\x8b\x92\xe8\x8b`\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7(%s)\n";  // sjis: ラベル定義に誤りがあります(%s)\n
        case ERR_LABEL_TWICE:
            return "\x83\x89\x83x\x83\x8b\x82\xaa\x82Q\x8f" "d\x92\xe8\x8b`\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7(%s)\n";  // sjis: ラベルが２重定義されています(%s)\n
        case ERR_COMMAND_DEFINITION:
            return "\x83R\x83}\x83\x93\x83h\x92\xe8\x8b`\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7(%s)\n";  // sjis: コマンド定義に誤りがあります(%s)\n
        case ERR_COMMAND_TWICE:
            return "\x83R\x83}\x83\x93\x83h\x82\xaa\x82Q\x8f" "d\x92\xe8\x8b`\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7(%s)\n";  // sjis: コマンドが２重定義されています(%s)\n
        case ERR_UNDECODABLE_CODE:
            return "\x89\xf0\x93\xc7\x82\xc5\x82\xab\x82\xc8\x82\xa2\x83R\x81[\x83h\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7(%x)\n";  // sjis: 解読できないコードがあります(%x)\n
        case ERR_NO_CLOSING_QUOTE:
            return "\x95\xb6\x8e\x9a\x97\xf1\x8ew\x92\xe8\x82\xc9\x91\xce\x89\x9e\x82\xb7\x82\xe9 \" \x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1(%s)\n";  // sjis: 文字列指定に対応する \" がありません(%s)\n
        case ERR_COMMAND_UNDEFINED:
            return "\x83R\x83}\x83\x93\x83h\x82\xaa\x92\xe8\x8b`\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1(%s)\n";  // sjis: コマンドが定義されていません(%s)\n
        case ERR_LABEL_UNDEFINED:
            return "\x83\x89\x83x\x83\x8b\x82\xaa\x92\xe8\x8b`\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1(%s)\n";  // sjis: ラベルが定義されていません(%s)\n
        case ERR_STRING_TOO_LONG:
            return "\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7(%s)\n";  // sjis: 文字列が長すぎます(%s)\n
        // There is no placeholder here, so a text given with this code is not printed.
        case ERR_TOO_MANY_ARGUMENTS:
            return "\x88\xf8\x90\x94\x82\xaa\x82P\x82T\x82\xf0\x92\xb4\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n";  // sjis: 引数が１５を超えています\n
        case ERR_COMMAND_VALUE:
            return "\x83R\x83}\x83\x93\x83h\x92l\x82\xaa\x88\xd9\x8f\xed\x82\xc5\x82\xb7\x81" "B(%x)\n";  // sjis: コマンド値が異常です。(%x)\n
        case ERR_BRACE_COUNT:
            return "{}\x82\xcc\x90\x94\x82\xaa\x88\xd9\x8f\xed\x82\xc5\x82\xb7\x81" "B(%s)\n";  // sjis: {}の数が異常です。(%s)\n
        case ERR_MESSAGE_NUMBER:
            return "\x83\x81\x83" "b\x83Z\x81[\x83W\x94\xd4\x8d\x86\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7 (%s)\n";  // sjis: メッセージ番号が大きすぎます (%s)\n
        case ERR_MESSAGE_TWICE:
            return "\x83\x81\x83" "b\x83Z\x81[\x83W\x82\xaa\x93\xf1\x8f" "d\x92\xe8\x8b`\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7(%s)\n";  // sjis: メッセージが二重定義しています(%s)\n
        case ERR_MESSAGE_ORDER:
            return "\x83\x81\x83" "b\x83Z\x81[\x83W\x82\xcc\x95\xc0\x82\xd1\x82\xf0\x8f\xb8\x8f\x87\x82\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2(%s)\n";  // sjis: メッセージの並びを昇順にしてください(%s)\n
        // This message has neither a placeholder nor a line end.
        case ERR_END_OF_FILE:
            return "\x8f\x88\x97\x9d\x92\x86\x82\xc9\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x82\xa8\x82\xed\x82\xe8\x82\xc9\x92" "B\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B";  // sjis: 処理中にファイルのおわりに達しました。
        default:
            return nullptr;
    }
}

void put_text(const char* text) {
    console_puts(stdout, text);
}

// Prints a message whose one placeholder ("%s" or "%x") takes the argument. The argument is
// printed as data, never used as a format.
void put_message(const char* message, const char* text, uint16_t value) {
    // A byte search is enough in Shift-JIS: '%' is 0x25, below the trail range that starts at
    // 0x40, so it cannot be the second half of a character.
    const char* mark = std::strchr(message, '%');
    if (!mark) {
        put_text(message);
        return;
    }
    console_write(stdout, message, static_cast<size_t>(mark - message));
    if (mark[1] == 'x') {
        // The 16-bit value sign-extended to 32 bits.
        uint32_t wide = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
        // 0x002f prints as 2f, while 0xff85 has its top bit set and prints as ffffff85.
        console_printf(stdout, "%x", static_cast<unsigned>(wide));
    } else {
        put_text(text);
    }
    // Goes on after the two characters of the placeholder.
    put_text(mark + 2);
}

// Prints one report to standard output: the place (source name, line and pass), a tab, then the
// message. It returns for every code; ending the run is left to the callers below.
void report(CompilerState& st, ErrorCode code, const char* text, uint16_t value) {
    // The value forms pass null, and printing needs a string whose length can be taken.
    if (!text) text = "";
    console_printf(stdout, "Error %s %lld: p(%d)\t", st.sourceName ? st.sourceName : "",
                   st.lineNumber, st.passNumber);
    // Set for fatal and non-fatal codes alike, so a run that goes on still has the error on
    // record.
    st.errorFlag = 1;
    const char* message = message_of(code);
    if (message) {
        put_message(message, text, value);
        if (code == ERR_SYSTEM_BUG) put_text(kCallProgrammer);
    } else {
        // A code without a message still shows its text, on a line of its own after the two
        // general ones. Its value is not printed.
        put_text(kOtherError);
        put_text(kCallProgrammer);
        put_text(text);
        put_text("\n");
    }
}

}  // namespace

// Decides whether the run can go on after a report. The codes listed return to the caller; all
// others end the run, also those without a message, so a new code is fatal until it is added to
// the list.
bool is_fatal(ErrorCode code) {
    switch (code) {
        case ERR_LABEL_TWICE:
        case ERR_COMMAND_TWICE:
        case ERR_COMMAND_UNDEFINED:
        case ERR_LABEL_UNDEFINED:
        case ERR_STRING_TOO_LONG:
        case ERR_TOO_MANY_ARGUMENTS:
        case ERR_COMMAND_VALUE:
        case ERR_MESSAGE_NUMBER:
        case ERR_MESSAGE_TWICE:
            return false;
        default:
            return true;
    }
}

// A call that chose the returning report for a fatal code is a fault of this program; it still
// ends the run, as nothing after the call is ready to go on.
void report_error(CompilerState& st, ErrorCode code, const char* text) {
    // With NDEBUG defined the assertion is gone, and the test after the report alone keeps a fatal
    // code from returning.
    assert(!is_fatal(code));
    report(st, code, text, 0);
    if (is_fatal(code)) fatal_exit(st);
}

// For messages with %x. A %s message reported this way shows empty parentheses.
void report_error(CompilerState& st, ErrorCode code, uint16_t value) {
    assert(!is_fatal(code));
    report(st, code, nullptr, value);
    if (is_fatal(code)) fatal_exit(st);
}

// Does not return, whatever the code: with assertions off, a code that is_fatal calls non-fatal
// ends the run here too. Callers rely on this and have no path for going on; write_depfile, for
// one, would write a rule it could not build.
void report_fatal(CompilerState& st, ErrorCode code, const char* text) {
    assert(is_fatal(code));
    report(st, code, text, 0);
    fatal_exit(st);
}

// The value is shown in hex, as when write_depfile passes the byte that failed: '/' is 0x2f and
// gives (2f).
void report_fatal(CompilerState& st, ErrorCode code, uint16_t value) {
    assert(is_fatal(code));
    report(st, code, nullptr, value);
    fatal_exit(st);
}

// The one way out for fatal errors. std::exit does not destroy the local objects of the functions
// still running, so the outputs kept in the state are dealt with by name before it. An output
// added to the state needs its own line here.
void fatal_exit(CompilerState& st) {
    out_abandon(st.labelHeader);
    out_abandon(st.datFile);
    out_abandon(st.strFile);
    out_abandon(st.mesFile);
    out_abandon(st.destFile);
    // In UTF-8 mode this also shows a lead byte still held as \xNN, so the last message is
    // complete before the process ends.
    console_flush(stdout);
    std::exit(1);
}

// Prints a fixed line without the source name and line number, and leaves errorFlag as it is,
// since it does not go through report. It ends with status 1 like the other fatal errors and does
// not return.
void out_of_memory(CompilerState& st) {
    put_text("memory allocate error \n");
    fatal_exit(st);
}
