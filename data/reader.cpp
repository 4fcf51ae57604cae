// Reading the three input files: a byte source with line and column, the
// scanner of whole numbers and reals, and the refusal messages.
#include "data/reader.h"

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "data/check.h"
#include "data/real_text.h"

namespace {

constexpr int END_OF_TEXT = -1;
// Ctrl+Z ends a text file read in text mode on Windows; it ends the text on
// every platform here, so that old DOS files read alike everywhere.
constexpr int SUBSTITUTE_BYTE = 0x1A;
constexpr size_t SOURCE_BUFFER_SIZE = 4096;
// Bytes asked of the file at each refill: the whole buffer, but for tests
// and the fuzzer, which cut values across refills with a few bytes.
size_t sourceChunk = SOURCE_BUFFER_SIZE;
// The first bytes of a file are looked at for a byte-order mark and for
// UTF-16 text: the first refill asks for at least this many.
constexpr size_t SNIFFED_BYTES = 64;
// Bytes of an offending token quoted in a message; longer ones are cut short.
constexpr int TOKEN_QUOTE_LIMIT = 24;
// Characters of a real kept for its conversion: far more than any rounding
// needs (a halfway point between two singles has under 120 significant
// digits), so that long runs of zeros still read.
constexpr int REAL_TOKEN_CAPACITY = 4096;

// A real's token as read, for parse_real.
struct RealToken {
    char text[REAL_TOKEN_CAPACITY];
    int length;
    bool tooLong;   // more characters than the capacity: refused
    int64_t order;  // decimal order of magnitude, see scan_real
};

// A file's bytes, from memory or streamed through a fixed buffer, with the
// line and column of the next byte.
struct TextSource {
    FILE* file;  // null when the whole text is in memory
    const unsigned char* bytes;
    size_t size;
    size_t position;
    bool ended;
    bool failed;  // a read error, as opposed to the end of the file
    int line;
    int column;
    bool afterCarriageReturn;
    unsigned char buffer[SOURCE_BUFFER_SIZE];
};

void source_refill(TextSource& source, size_t chunk = sourceChunk) {
    source.size = std::fread(source.buffer, 1, chunk, source.file);
    source.bytes = source.buffer;
    source.position = 0;
    if (source.size == 0) {
        source.failed = std::ferror(source.file) != 0;
        source.ended = true;
    }
}

// Starts reading; skips one UTF-8 byte-order mark, which Windows editors write.
void source_begin(TextSource& source, FILE* file, const unsigned char* bytes, size_t size) {
    source.file = file;
    source.bytes = bytes;
    source.size = size;
    source.position = 0;
    source.ended = false;
    source.failed = false;
    source.line = 1;
    source.column = 1;
    source.afterCarriageReturn = false;
    if (file != nullptr) source_refill(source, std::max(sourceChunk, SNIFFED_BYTES));
    if (source.size >= 3 && source.bytes[0] == 0xEF && source.bytes[1] == 0xBB && source.bytes[2] == 0xBF) {
        source.position = 3;
    }
}

int source_peek(TextSource& source) {
    if (source.ended) return END_OF_TEXT;
    if (source.position == source.size) {
        if (source.file == nullptr) {
            source.ended = true;
            return END_OF_TEXT;
        }
        source_refill(source);
        if (source.ended) return END_OF_TEXT;
    }
    const int byte = source.bytes[source.position];
    if (byte == SUBSTITUTE_BYTE) {
        source.ended = true;
        return END_OF_TEXT;
    }
    return byte;
}

// Consumes the byte that source_peek returned. CR LF, a lone LF and a
// lone CR each end one line.
void source_advance(TextSource& source) {
    const int byte = source.bytes[source.position++];
    if (byte == '\n') {
        if (!source.afterCarriageReturn) ++source.line;
        source.column = 1;
        source.afterCarriageReturn = false;
    } else if (byte == '\r') {
        ++source.line;
        source.column = 1;
        source.afterCarriageReturn = true;
    } else {
        ++source.column;
        source.afterCarriageReturn = false;
    }
}

bool is_white(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

bool is_digit(int byte) { return byte >= '0' && byte <= '9'; }

bool is_sign(int byte) { return byte == '+' || byte == '-'; }

// What the reader expects next, described only when it is refused.
enum class ItemKind {
    LocusCount,
    AlleleCount,
    Frequency,
    FirstSampleSize,
    SecondSampleSize,
    OffspringCount,
    ParentCode,
    OffspringCode,
    PriorWeight,
};

struct Item {
    ItemKind kind;
    int locus;   // from 0
    int index;   // allele position, offspring or grid index, from 0
    int copy;    // 0 for the first allele code, 1 for the second
    int limit;   // allele count of the locus, for a parent code
};

void describe(const Item& item, char* out, size_t capacity) {
    const char* copy = item.copy == 0 ? "first" : "second";
    switch (item.kind) {
    case ItemKind::LocusCount:
        std::snprintf(out, capacity, "the number of loci (a whole number from 0 to %d)", MAX_LOCI);
        break;
    case ItemKind::AlleleCount:
        std::snprintf(out, capacity, "the number of alleles at locus %d (a whole number from 0 to %d)",
                      item.locus + 1, MAX_ALLELES);
        break;
    case ItemKind::Frequency:
        std::snprintf(out, capacity, "the frequency of allele %d at locus %d (a decimal number)", item.index + 1,
                      item.locus + 1);
        break;
    case ItemKind::FirstSampleSize:
        std::snprintf(out, capacity, "the first sample size (a whole number)");
        break;
    case ItemKind::SecondSampleSize:
        std::snprintf(out, capacity, "the second sample size (a whole number)");
        break;
    case ItemKind::OffspringCount:
        std::snprintf(out, capacity, "the number of offspring (a whole number from 0 to %d)", MAX_OFFSPRING);
        break;
    case ItemKind::ParentCode:
        if (item.limit > 0) {
            std::snprintf(out, capacity, "the candidate parent's %s allele code at locus %d (a whole number from 0 to %d)",
                          copy, item.locus + 1, item.limit - 1);
        } else {
            std::snprintf(out, capacity, "the candidate parent's %s allele code at locus %d (none can fit: locus %d lists no alleles)",
                          copy, item.locus + 1, item.locus + 1);
        }
        break;
    case ItemKind::OffspringCode:
        std::snprintf(out, capacity, "the %s allele code of offspring %d at locus %d (a whole number)", copy,
                      item.index + 1, item.locus + 1);
        break;
    case ItemKind::PriorWeight:
        std::snprintf(out, capacity, "the prior weight of the proportion %d.%02d (a decimal number, 0 or more)",
                      item.index / 100, item.index % 100);
        break;
    }
}

// The bytes of the token being read, kept for the message.
struct TokenQuote {
    char text[TOKEN_QUOTE_LIMIT * 4 + 8];
    int bytes;
    bool cut;
};

void quote_add(TokenQuote& quote, int byte) {
    if (quote.bytes >= TOKEN_QUOTE_LIMIT) {
        quote.cut = true;
        return;
    }
    const size_t used = std::strlen(quote.text);
    if (byte >= 0x20 && byte < 0x7F) {
        quote.text[used] = static_cast<char>(byte);
        quote.text[used + 1] = '\0';
    } else {
        std::snprintf(quote.text + used, sizeof quote.text - used, "\\x%02X", static_cast<unsigned>(byte));
    }
    ++quote.bytes;
}

enum class ScanResult { Number, Malformed, End, ReadFailed };

struct Reader {
    TextSource source;
    const char* fileName;
    int file;
    ReadStatus* status;
    int tokenLine;
    int tokenColumn;
    TokenQuote quote;
    ReadLayout* layout;  // null unless the caller wants it
    const int32_t* missingCode;  // null unless untyped genotypes are marked
    // genedata.txt: the numbers read on each line, kept whatever the
    // caller wants, to tell a short row from a short file; and the count
    // a row of one individual holds.
    int16_t lineNumbers[LAYOUT_LINES];
    int rowNumbers;
};

// A number read at the current token's line.
void note_number(Reader& reader) {
    if (reader.file != GENOTYPE_FILE || reader.tokenLine < 1 || reader.tokenLine > LAYOUT_LINES) return;
    int16_t& count = reader.lineNumbers[reader.tokenLine - 1];
    if (count < INT16_MAX) ++count;
    if (reader.layout != nullptr) reader.layout->genotypeLineNumbers[reader.tokenLine - 1] = count;
}

// In a genotype file laid out one row a line (the three leading numbers on
// a line of their own), the first row that holds another count than a row
// should: where a file that ends early went wrong. Writes what it found
// into `out` and returns true, or returns false for any other layout.
bool first_row_out_of_step(const Reader& reader, char* out, size_t capacity) {
    const int expected = reader.rowNumbers;
    if (expected <= 0) return false;
    int lines[LAYOUT_LINES];
    const int lineCount = row_lines(reader.lineNumbers, lines);
    if (lineCount == 0) return false;
    int inStep = 0;
    for (int i = 1; i < lineCount; ++i) inStep += reader.lineNumbers[lines[i] - 1] == expected;
    if (2 * inStep < lineCount - 1) return false;
    for (int i = 1; i < lineCount; ++i) {
        const int found = reader.lineNumbers[lines[i] - 1];
        if (found == expected) continue;
        char who[48];
        if (i == 1) {
            std::snprintf(who, sizeof who, "the candidate");
        } else {
            std::snprintf(who, sizeof who, "offspring %d", i - 1);
        }
        if (found % 2 == 0) {
            std::snprintf(out, capacity,
                          "%s:%d: %s has %d %s where %d are expected, so the rows after it are read out of step",
                          reader.fileName, lines[i], who, found / 2, found == 2 ? "locus" : "loci", expected / 2);
        } else {
            std::snprintf(out, capacity,
                          "%s:%d: %s has %d allele codes where %d are expected, so the rows after it are read out of "
                          "step",
                          reader.fileName, lines[i], who, found, expected);
        }
        return true;
    }
    return false;
}

int take(Reader& reader) {
    const int byte = source_peek(reader.source);
    quote_add(reader.quote, byte);
    source_advance(reader.source);
    return byte;
}

// Skips white space and notes where the next token starts.
void start_token(Reader& reader) {
    while (is_white(source_peek(reader.source))) source_advance(reader.source);
    reader.tokenLine = reader.source.line;
    reader.tokenColumn = reader.source.column;
    reader.quote.text[0] = '\0';
    reader.quote.bytes = 0;
    reader.quote.cut = false;
}

// Takes the rest of a refused token, up to white space, for the message.
ScanResult malformed_rest(Reader& reader) {
    for (int byte = source_peek(reader.source); byte != END_OF_TEXT && !is_white(byte) && !reader.quote.cut;
         byte = source_peek(reader.source)) {
        take(reader);
    }
    return ScanResult::Malformed;
}

// A number ends at white space, at the end of the text, or at a sign that
// begins the next number ("3-1" is 3 and -1). Anything else run into it
// makes the whole token malformed.
ScanResult finish_number(Reader& reader) {
    const int next = source_peek(reader.source);
    if (next == END_OF_TEXT || is_white(next) || is_sign(next)) {
        return reader.source.failed ? ScanResult::ReadFailed : ScanResult::Number;
    }
    return malformed_rest(reader);
}

ScanResult scan_start(Reader& reader) {
    start_token(reader);
    if (source_peek(reader.source) == END_OF_TEXT) {
        return reader.source.failed ? ScanResult::ReadFailed : ScanResult::End;
    }
    return ScanResult::Number;
}

// Decimal integer with an optional sign. The magnitude saturates just past
// the 32-bit range, so that any length of digits is refused, never wrapped.
ScanResult scan_integer(Reader& reader, int64_t& value) {
    ScanResult result = scan_start(reader);
    if (result != ScanResult::Number) return result;
    bool negative = false;
    if (is_sign(source_peek(reader.source))) negative = take(reader) == '-';
    if (!is_digit(source_peek(reader.source))) return malformed_rest(reader);
    int64_t magnitude = 0;
    while (is_digit(source_peek(reader.source))) {
        const int digit = take(reader) - '0';
        if (magnitude <= INT64_C(1) << 32) magnitude = magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    return finish_number(reader);
}

// Decimal real: optional sign, digits with an optional point (".5" and "5."
// are numbers, "." is not), and an optional exponent that needs digits.
// The token is kept whole for the conversion; `order` is where its leading
// nonzero digit stands (1 for the units, 0 for the tenths, -1 for the
// hundredths, ...) plus its exponent, which tells an overflow (order above
// 0) from a value too small for any single.
ScanResult scan_real(Reader& reader, RealToken& token) {
    ScanResult result = scan_start(reader);
    if (result != ScanResult::Number) return result;
    token.length = 0;
    token.tooLong = false;
    int64_t order = 0;
    bool nonzero = false;
    bool anyDigit = false;
    const auto keep = [&token](int byte) {
        if (token.length < REAL_TOKEN_CAPACITY) {
            token.text[token.length++] = static_cast<char>(byte);
        } else {
            token.tooLong = true;
        }
    };
    if (is_sign(source_peek(reader.source))) {
        const int sign = take(reader);
        if (sign == '-') keep(sign);  // parse_real takes no plus sign
    }
    while (is_digit(source_peek(reader.source))) {
        const int digit = take(reader);
        keep(digit);
        anyDigit = true;
        nonzero = nonzero || digit != '0';
        if (nonzero && order < REAL_TOKEN_CAPACITY) ++order;
    }
    if (source_peek(reader.source) == '.') {
        keep(take(reader));
        while (is_digit(source_peek(reader.source))) {
            const int digit = take(reader);
            keep(digit);
            anyDigit = true;
            if (!nonzero && digit == '0' && order > -REAL_TOKEN_CAPACITY) --order;
            nonzero = nonzero || digit != '0';
        }
    }
    if (!anyDigit) return malformed_rest(reader);
    const int marker = source_peek(reader.source);
    if (marker == 'e' || marker == 'E') {
        keep(take(reader));
        bool negativeExponent = false;
        if (is_sign(source_peek(reader.source))) {
            const int sign = take(reader);
            negativeExponent = sign == '-';
            keep(sign);
        }
        if (!is_digit(source_peek(reader.source))) return malformed_rest(reader);
        int64_t exponent = 0;
        while (is_digit(source_peek(reader.source))) {
            const int digit = take(reader);
            keep(digit);
            if (exponent < 1000000) exponent = exponent * 10 + (digit - '0');  // far past any single
        }
        order += negativeExponent ? -exponent : exponent;
    }
    token.order = order;
    return finish_number(reader);
}

bool refuse(Reader& reader, const Item& item, ScanResult result, const char* detail) {
    ReadStatus& status = *reader.status;
    status.outcome = ReadOutcome::Refused;
    status.file = reader.file;
    if (result == ScanResult::ReadFailed) {
        std::snprintf(status.message, sizeof status.message, "%s:%d:%d: the file could not be read", reader.fileName,
                      reader.source.line, reader.source.column);
        return false;
    }
    char expected[200];
    describe(item, expected, sizeof expected);
    char outOfStep[READ_MESSAGE_CAPACITY];
    if (result == ScanResult::End && reader.file == GENOTYPE_FILE &&
        first_row_out_of_step(reader, outOfStep, sizeof outOfStep)) {
        // The line that went wrong first, then where the file ran out.
        std::snprintf(status.message, sizeof status.message, "%.180s; then the file ends early (%d:%d: expected %.160s)",
                      outOfStep, reader.tokenLine, reader.tokenColumn, expected);
    } else if (result == ScanResult::End) {
        std::snprintf(status.message, sizeof status.message, "%s:%d:%d: expected %s, found end of file",
                      reader.fileName, reader.tokenLine, reader.tokenColumn, expected);
    } else {
        std::snprintf(status.message, sizeof status.message, "%s:%d:%d: expected %s, found \"%s%s\"%s",
                      reader.fileName, reader.tokenLine, reader.tokenColumn, expected, reader.quote.text,
                      reader.quote.cut ? "..." : "", detail);
    }
    return false;
}

bool read_integer_value(Reader& reader, const Item& item, int64_t lowest, int64_t highest, int32_t& out) {
    int64_t value = 0;
    const ScanResult result = scan_integer(reader, value);
    if (result != ScanResult::Number) return refuse(reader, item, result, "");
    if (value < INT32_MIN || value > INT32_MAX) {
        return refuse(reader, item, ScanResult::Malformed, ", which is outside the 32-bit range");
    }
    if (value < lowest || value > highest) return refuse(reader, item, ScanResult::Malformed, "");
    out = static_cast<int32_t>(value);
    return true;
}

bool read_integer(Reader& reader, const Item& item, int64_t lowest, int64_t highest, int32_t& out) {
    const bool read = read_integer_value(reader, item, lowest, highest, out);
    if (read) note_number(reader);
    return read;
}

bool read_real(Reader& reader, const Item& item, bool nonNegative, float& out) {
    RealToken token;
    const ScanResult result = scan_real(reader, token);
    if (result != ScanResult::Number) return refuse(reader, item, result, "");
    if (token.tooLong) return refuse(reader, item, ScanResult::Malformed, ", which is too long for a number");
    float value = 0.0f;
    bool outOfRange = false;
    const bool converted = parse_real(token.text, token.text + token.length, value, outOfRange);
    // The scanner has validated the token; the conversion takes all of it.
    NESTPROP_CHECK(converted);
    if (outOfRange) {
        // Out of range either way: too large is refused; too small for a
        // subnormal rounds to a zero of its sign, its correct rounding.
        if (token.order > 0) return refuse(reader, item, ScanResult::Malformed, ", which is beyond single precision");
        value = token.text[0] == '-' ? -0.0f : 0.0f;
    }
    if (nonNegative && value < 0.0f) return refuse(reader, item, ScanResult::Malformed, "");
    out = value;
    note_number(reader);
    return true;
}

bool read_allele_file(Reader& reader, DataSet& data) {
    int32_t loci = 0;
    if (!read_integer(reader, Item{ItemKind::LocusCount, 0, 0, 0, 0}, 0, MAX_LOCI, loci)) return false;
    // Nothing is stored yet: the storage is made here for the loci the nest has.
    clear_data_set(data, loci);
    AlleleFrequencyTable& table = data.alleles;
    table.locusCount = loci;
    for (int locus = 0; locus < table.locusCount; ++locus) {
        if (!read_integer(reader, Item{ItemKind::AlleleCount, locus, 0, 0, 0}, 0, MAX_ALLELES,
                          table.alleleCount[locus])) {
            return false;
        }
        if (reader.layout != nullptr) reader.layout->alleleCountLine[locus] = reader.tokenLine;
        for (int allele = 0; allele < table.alleleCount[locus]; ++allele) {
            if (!read_real(reader, Item{ItemKind::Frequency, locus, allele, 0, 0}, false,
                           table.frequency[locus][allele])) {
                return false;
            }
        }
    }
    return true;
}

bool read_genotype_file(Reader& reader, DataSet& data) {
    if (!read_integer(reader, Item{ItemKind::FirstSampleSize, 0, 0, 0, 0}, INT32_MIN, INT32_MAX,
                      data.firstSampleSize) ||
        !read_integer(reader, Item{ItemKind::SecondSampleSize, 0, 0, 0, 0}, INT32_MIN, INT32_MAX,
                      data.secondSampleSize) ||
        !read_integer(reader, Item{ItemKind::OffspringCount, 0, 0, 0, 0}, 0, MAX_OFFSPRING, data.offspringCount)) {
        return false;
    }
    make_offspring_rows(data, data.offspringCount);
    const int locusCount = data.alleles.locusCount;
    reader.rowNumbers = 2 * locusCount;
    // The parent's codes index the frequency table, so they must name a
    // listed allele; the missing code marks an untyped locus instead.
    for (int locus = 0; locus < locusCount; ++locus) {
        const int alleles = data.alleles.alleleCount[locus];
        for (int copy = 0; copy < 2; ++copy) {
            int32_t& code = copy == 0 ? data.parent[locus].first : data.parent[locus].second;
            const Item item{ItemKind::ParentCode, locus, 0, copy, alleles};
            if (reader.missingCode == nullptr) {
                if (!read_integer(reader, item, 0, alleles - 1, code)) return false;
            } else {
                if (!read_integer(reader, item, INT32_MIN, INT32_MAX, code)) return false;
                if (code != *reader.missingCode && (code < 0 || code >= alleles)) {
                    return refuse(reader, item, ScanResult::Malformed, "");
                }
            }
            if (locus == 0 && copy == 0 && reader.layout != nullptr) reader.layout->parentLine = reader.tokenLine;
        }
    }
    // Offspring codes are only compared with the parent's, so any code will do.
    for (int child = 0; child < data.offspringCount; ++child) {
        for (int locus = 0; locus < locusCount; ++locus) {
            if (!read_integer(reader, Item{ItemKind::OffspringCode, locus, child, 0, 0}, INT32_MIN, INT32_MAX,
                              data.offspring[child][locus].first)) {
                return false;
            }
            if (locus == 0 && reader.layout != nullptr) reader.layout->offspringLine[child] = reader.tokenLine;
            if (
                !read_integer(reader, Item{ItemKind::OffspringCode, locus, child, 1, 0}, INT32_MIN, INT32_MAX,
                              data.offspring[child][locus].second)) {
                return false;
            }
        }
    }
    return true;
}

bool read_prior_file(Reader& reader, PriorGrid& prior) {
    // A negative weight would make negative posterior mass.
    for (int k = 0; k < GRID_POINTS; ++k) {
        if (!read_real(reader, Item{ItemKind::PriorWeight, 0, k, 0, 0}, true, prior.weight[k])) return false;
    }
    return true;
}

// The numbers after the last one needed, up to the first word (notes are
// welcome there) or the end of the file; they are never refused.
void count_leftover_numbers(Reader& reader) {
    ReadLayout& layout = *reader.layout;
    RealToken token;
    while (scan_real(reader, token) == ScanResult::Number) {
        if (layout.leftoverNumbers[reader.file]++ == 0) layout.leftoverLine[reader.file] = reader.tokenLine;
        note_number(reader);
    }
}

}  // namespace

bool looks_like_utf16(const unsigned char* bytes, size_t size) {
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) return true;
    const size_t examined = size < SNIFFED_BYTES ? size & ~static_cast<size_t>(1) : SNIFFED_BYTES;
    if (examined < 4) return false;
    bool zeroEven = true;
    bool zeroOdd = true;
    for (size_t i = 0; i < examined; i += 2) {
        zeroEven = zeroEven && bytes[i] == 0 && bytes[i + 1] != 0;
        zeroOdd = zeroOdd && bytes[i + 1] == 0 && bytes[i] != 0;
    }
    return zeroEven || zeroOdd;
}

namespace {

bool read_content(Reader& reader, DataSet& data) {
    if (looks_like_utf16(reader.source.bytes, reader.source.size)) {
        ReadStatus& status = *reader.status;
        status.outcome = ReadOutcome::Refused;
        status.file = reader.file;
        std::snprintf(status.message, sizeof status.message,
                      "%s:1:1: the file is UTF-16 text (Notepad's \"Unicode\"), which is not read; save it as plain "
                      "text (ANSI or UTF-8) and run again",
                      reader.fileName);
        return false;
    }
    bool read = false;
    switch (reader.file) {
    case ALLELE_FILE: read = read_allele_file(reader, data); break;
    case GENOTYPE_FILE: read = read_genotype_file(reader, data); break;
    default: read = read_prior_file(reader, data.prior); break;
    }
    if (read && reader.layout != nullptr) count_leftover_numbers(reader);
    return read;
}

void set_cannot_open(ReadStatus& status, int file) {
    status.outcome = ReadOutcome::CannotOpen;
    status.file = file;
    std::snprintf(status.message, sizeof status.message, "%s", cannot_open_message(static_cast<DataFile>(file)));
}

ReadStatus accepted() {
    ReadStatus status;
    status.outcome = ReadOutcome::Accepted;
    status.file = 0;
    status.message[0] = '\0';
    return status;
}

}  // namespace

const char* data_file_name(DataFile file) {
    switch (file) {
    case ALLELE_FILE: return "alledata.txt";
    case GENOTYPE_FILE: return "genedata.txt";
    default: return "priordis.txt";
    }
}

const char* classic_data_file_name(DataFile file) {
#ifdef _WIN32
    switch (file) {
    case ALLELE_FILE: return "C:alledata.txt";
    case GENOTYPE_FILE: return "C:genedata.txt";
    default: return "C:priordis.txt";
    }
#else
    return data_file_name(file);
#endif
}

const char* cannot_open_message(DataFile file) {
    switch (file) {
    case ALLELE_FILE: return "Cannot open file! Ensure that allele data is in same directory as program file.";
    case GENOTYPE_FILE:
        return "Cannot open file! Ensure that nest genotype data is in same directory as program file.";
    default: return "Cannot open file! Ensure that prior distribution data is in same directory as program file.";
    }
}

ReadStatus read_data_texts(DataSet& data, const TextInput (&inputs)[DATA_FILE_COUNT], ReadLayout* layout,
                           const int32_t* missingCode) {
    clear_data_set(data, 0);
    if (layout != nullptr) std::memset(layout, 0, sizeof *layout);
    ReadStatus status = accepted();
    Reader reader{};
    reader.layout = layout;
    reader.missingCode = missingCode;
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        if (inputs[file].bytes == nullptr) {
            set_cannot_open(status, file);
            return status;
        }
        reader.fileName = inputs[file].name;
        reader.file = file;
        reader.status = &status;
        source_begin(reader.source, nullptr, inputs[file].bytes, inputs[file].size);
        if (!read_content(reader, data)) return status;
    }
    return status;
}

ReadStatus read_data_paths(DataSet& data, const char* const (&paths)[DATA_FILE_COUNT], const char* const* names,
                           ReadLayout* layout, const int32_t* missingCode) {
    clear_data_set(data, 0);
    if (layout != nullptr) std::memset(layout, 0, sizeof *layout);
    ReadStatus status = accepted();
    Reader reader{};
    reader.layout = layout;
    reader.missingCode = missingCode;
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        FILE* stream = std::fopen(paths[file], "rb");
        if (stream == nullptr) {
            set_cannot_open(status, file);
            return status;
        }
        reader.fileName = names != nullptr ? names[file] : paths[file];
        reader.file = file;
        reader.status = &status;
        source_begin(reader.source, stream, nullptr, 0);
        // A name that opens but cannot be read at all, such as a directory
        // on POSIX systems, is a file that cannot be opened, as on Windows.
        if (reader.source.failed) {
            std::fclose(stream);
            set_cannot_open(status, file);
            return status;
        }
        const bool read = read_content(reader, data);
        std::fclose(stream);
        if (!read) return status;
    }
    return status;
}

int row_lines(const int16_t (&numbersOnLine)[LAYOUT_LINES], int (&lines)[LAYOUT_LINES]) {
    int lineCount = 0;
    for (int line = 1; line <= LAYOUT_LINES; ++line) {
        if (numbersOnLine[line - 1] > 0) lines[lineCount++] = line;
    }
    return lineCount >= 3 && numbersOnLine[lines[0] - 1] == 3 ? lineCount : 0;
}

int peek_locus_count(const char* path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return 0;
    Reader reader{};
    ReadStatus status = accepted();
    reader.status = &status;
    reader.fileName = path;
    reader.file = ALLELE_FILE;
    reader.layout = nullptr;
    reader.missingCode = nullptr;
    source_begin(reader.source, stream, nullptr, 0);
    int32_t loci = 0;
    const bool read = !reader.source.failed && !looks_like_utf16(reader.source.bytes, reader.source.size) &&
                      read_integer(reader, Item{ItemKind::LocusCount, 0, 0, 0, 0}, 0, MAX_LOCI, loci);
    std::fclose(stream);
    return read ? loci : 0;
}

bool parse_real_text(const char* text, size_t length, float& value) {
    if (length == 0 || length > REAL_TOKEN_CAPACITY) return false;
    static_assert(REAL_TOKEN_CAPACITY < 65536, "a token fits the scanner's quote");
    Reader reader{};
    ReadStatus status = accepted();
    reader.status = &status;
    reader.fileName = "";
    reader.file = ALLELE_FILE;
    reader.layout = nullptr;
    reader.missingCode = nullptr;
    source_begin(reader.source, nullptr, reinterpret_cast<const unsigned char*>(text), length);
    // The same scan and conversion as a frequency in alledata.txt, so that
    // the same text gives the same single; the token must be all of the text.
    if (!read_real(reader, Item{ItemKind::Frequency, 0, 0, 0, 0}, false, value)) return false;
    return source_peek(reader.source) == END_OF_TEXT && reader.tokenLine == 1 && reader.tokenColumn == 1;
}

void set_reader_chunk(size_t bytes) {
    sourceChunk = std::min(std::max(bytes, static_cast<size_t>(1)), SOURCE_BUFFER_SIZE);
}

ReadStatus read_prior_text(PriorGrid& prior, const TextInput& input) {
    ReadStatus status = accepted();
    if (input.bytes == nullptr) {
        set_cannot_open(status, PRIOR_FILE);
        return status;
    }
    Reader reader{};
    reader.layout = nullptr;
    reader.missingCode = nullptr;
    reader.fileName = input.name;
    reader.file = PRIOR_FILE;
    reader.status = &status;
    source_begin(reader.source, nullptr, input.bytes, input.size);
    if (looks_like_utf16(input.bytes, input.size)) {
        status.outcome = ReadOutcome::Refused;
        status.file = PRIOR_FILE;
        std::snprintf(status.message, sizeof status.message,
                      "%s:1:1: the file is UTF-16 text (Notepad's \"Unicode\"), which is not read; save it as plain "
                      "text (ANSI or UTF-8) and run again",
                      input.name);
        return status;
    }
    read_prior_file(reader, prior);
    return status;
}
