// Console texts, byte for byte.
#pragma once

constexpr char kBanner[] = "textchain message layout formatter\n";
constexpr char kVersion[] = "textflow\tVer 1.0 (Date:2006.05.19)\n";
constexpr char kUsage[] = "Usage  : see batch file!! \n";
constexpr char kInputError[] = "INPUT ERROR !!\n";
constexpr char kMallocError[] = "malloc error\n";
constexpr char kOpenInputError[] = "file Open ERROR1\n";
constexpr char kOpenOutputError[] = "file Open ERROR2\n";
// A printf format, unlike the other texts here: %lld takes a long long, so a line number of
// another type needs a cast.
constexpr char kQuoteInText[] = "QUOTE IN LINE %lld ERROR\n";
// Hex escapes fix the Shift-JIS bytes, whatever encoding the source file or the compiler uses.
constexpr char kReadFinished[] =
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x8f\x49\x97\xb9\n";  // sjis: 読み込み終了\n
constexpr char kReadError[] =
    "\x93\xc7\x82\xdd\x8f\x6f\x82\xb5\x83\x47\x83\x89\x81\x5b\n";  // sjis: 読み出しエラー\n
constexpr char kWriteEnded[] =
    "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x8f\x49\x97\xb9\n";  // sjis: 書き込み終了\n
