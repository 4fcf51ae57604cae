// VCF files turned into the lab's genotype table: the records split into
// fields first, the fields read for their meaning second.
#include "data/vcf_files.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "data/lab_text.h"

namespace lab {

namespace {

// The fixed columns before the samples: CHROM POS ID REF ALT QUAL FILTER
// INFO FORMAT.
constexpr size_t FIXED_COLUMNS = 9;
// Only the columns read by name; QUAL (5) and INFO (7) are split off with the rest but never read.
enum VcfColumn { CHROM = 0, POS = 1, ID = 2, REF = 3, ALT = 4, FILTER = 6, FORMAT = 8 };

// Every separator ends a part, so n separators give n + 1 parts and empty parts are kept: "a,,b"
// on ',' gives a, an empty part and b, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

// The lines of `text`, CR LF or LF, without their ends; a byte-order mark
// skipped.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = split(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text, '\n');
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    // Only one empty last part is dropped: a text ending in two LFs keeps one empty line, which
    // read_vcf skips.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// One sample's call: its two allele indexes, -1 where untyped. False, with
// `why`, for a call of three or more alleles or one that is not a call.
enum class Call { Diploid, Untyped, Haploid, Bad };

// Copies are split on '/' and '|' alike, so phasing is not kept: "0|1" and "0/1" both give 0 and
// 1. first and second are set only for Diploid; every other result leaves them -1.
Call read_call(const std::string& gt, int alleles, int& first, int& second, std::string& why) {
    first = second = -1;
    if (gt.empty() || gt == ".") return Call::Untyped;
    std::vector<std::string> copies;
    size_t from = 0;
    // Running to gt.size() inclusive closes the last copy, so "0/1" gives copies 0 and 1 and "1"
    // gives one copy.
    for (size_t i = 0; i <= gt.size(); ++i) {
        if (i == gt.size() || gt[i] == '/' || gt[i] == '|') {
            copies.push_back(gt.substr(from, i - from));
            from = i + 1;
        }
    }
    if (copies.size() > 2) {
        why = "the call " + gt + " has " + std::to_string(copies.size()) + " alleles: only diploid calls are read";
        return Call::Bad;
    }
    int index[2] = {-1, -1};
    for (size_t c = 0; c < copies.size(); ++c) {
        if (copies[c] == ".") continue;
        int64_t value = 0;
        if (!whole_number(copies[c], value) || value < 0) {
            why = "the call " + gt + " is not a genotype (as 0/1, 1|1 or ./.)";
            return Call::Bad;
        }
        // Allele indexes count REF as 0, so with one ALT (alleles 2) the call "0/2" is refused.
        if (value >= alleles) {
            why = "the call " + gt + " names allele " + std::to_string(value) + ", but the record has " +
                  std::to_string(alleles) + " (REF and its ALTs)";
            return Call::Bad;
        }
        index[c] = static_cast<int>(value);
    }
    // A single copy: "." is untyped, any index is haploid; neither sets first or second.
    if (copies.size() == 1) return index[0] < 0 ? Call::Untyped : Call::Haploid;
    if (index[0] < 0 || index[1] < 0) return Call::Untyped;
    first = index[0];
    second = index[1];
    return Call::Diploid;
}

}  // namespace

// Skips the UTF-8 byte-order mark, then accepts a ##fileformat=VCF opening or a run of ## lines
// ending at a #CHROM line; any other line before #CHROM, or the text ending first, means no.
bool looks_like_vcf(const std::string& text) {
    const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (text.compare(start, 16, "##fileformat=VCF") == 0) return true;
    for (size_t at = start; at < text.size();) {
        if (text.compare(at, 6, "#CHROM") == 0) return true;
        if (text.compare(at, 2, "##") != 0) return false;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        at = end + 1;
    }
    return false;
}

// Checks the leading bytes: 1f 8b opens gzip, and so BGZF too, and "BCF\x02" opens BCF. True means
// `message` holds the refusal; false leaves it unchanged.
bool compressed_genotypes(const std::string& name, const std::string& text, std::string& message) {
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f && static_cast<unsigned char>(text[1]) == 0x8b) {
        message = name + " is compressed (gzip or bgzip): give it as text, decompressed with bgzip -dc " + name +
                  " > genotypes.vcf (or gunzip -k)";
        return true;
    }
    if (text.compare(0, 4, "BCF\x02") == 0) {
        message = name + " is a BCF file: give it as a VCF, written by bcftools view -Ov -o genotypes.vcf " + name;
        return true;
    }
    return false;
}

// One pass over the lines: the #CHROM line makes the individuals, and each later record adds a
// locus and two allele entries to every individual. Any refusal returns false at once, with
// `table` part-filled.
bool read_vcf(const NamedText& input, GenotypeTable& table, std::string& message) {
    table = GenotypeTable{};
    table.name = input.name;
    table.named = true;
    const std::vector<std::string> lines = lines_of(input.text);
    size_t samples = 0;
    int headerLine = 0;
    long filtered = 0, haploid = 0;
    int firstFiltered = 0, firstHaploid = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        // `at` is the line's place plus ": "; those two characters are cut off again where an
        // individual records its place.
        const std::string at = place(input.name, number) + ": ";
        // Empty and ## lines are skipped anywhere, even among the records.
        if (line.compare(0, 2, "##") == 0 || line.empty()) continue;
        const std::vector<std::string> fields = split(line, '\t');
        if (line.compare(0, 6, "#CHROM") == 0) {
            if (headerLine > 0) {
                message = at + "a second #CHROM line (the first is line " + std::to_string(headerLine) +
                          "): a VCF has one, above its records; were two files joined?";
                return false;
            }
            // At least one column must follow the nine fixed ones, and the ninth must read FORMAT.
            if (fields.size() <= FIXED_COLUMNS || fields[FORMAT] != "FORMAT") {
                message = at + "the #CHROM line names no samples after FORMAT: a VCF of genotypes has a column a sample";
                return false;
            }
            std::unordered_set<std::string> seen;
            for (size_t s = FIXED_COLUMNS; s < fields.size(); ++s) {
                if (!seen.insert(fields[s]).second) {
                    message = at + "sample " + shown_id(fields[s]) + " is named twice: give each sample once (bcftools "
                                   "reheader can rename one)";
                    return false;
                }
                table.individuals.push_back(LabIndividual{fields[s], {}, at.substr(0, at.size() - 2)});
            }
            // The sample count fixes every record's width: with 3 samples each record must have 12
            // columns.
            samples = fields.size() - FIXED_COLUMNS;
            headerLine = number;
            continue;
        }
        // Any other line before #CHROM, one starting with a single # among them, is refused here.
        if (headerLine == 0) {
            message = at + "a record before the #CHROM line: a VCF names its samples on a #CHROM line above its records";
            return false;
        }
        if (fields.size() != FIXED_COLUMNS + samples) {
            message = at + "the record has " + std::to_string(fields.size()) + " columns, but the #CHROM line has " +
                      std::to_string(FIXED_COLUMNS + samples) + ": the file may be cut short or edited";
            return false;
        }
        // GT may stand anywhere in FORMAT; its index picks the same subfield from each sample's
        // column, as 0 for GT:DP.
        const std::vector<std::string> format = split(fields[FORMAT], ':');
        size_t gt = 0;
        while (gt < format.size() && format[gt] != "GT") ++gt;
        if (gt == format.size()) {
            message = at + "FORMAT " + fields[FORMAT] + " has no GT field: nestprop reads the genotype calls";
            return false;
        }
        // REF plus each comma-separated ALT: ALT "C,T" gives 3 alleles, ALT "." gives 1.
        const int alleles = 1 + (fields[ALT] == "." ? 0 : static_cast<int>(split(fields[ALT], ',').size()));
        // The post-increment tests the old count, so firstFiltered keeps the first such line; the
        // record is still read.
        if (fields[FILTER] != "PASS" && fields[FILTER] != "." && filtered++ == 0) firstFiltered = number;
        // A record whose ID is "." or empty is named CHROM:POS, as "2:1500" for CHROM 2 and POS
        // 1500.
        const std::string name = fields[ID] != "." && !fields[ID].empty() ? fields[ID] : fields[CHROM] + ":" + fields[POS];
        table.loci.push_back(LocusColumns{name, 0, 0});
        for (size_t s = 0; s < samples; ++s) {
            const std::vector<std::string> parts = split(fields[FIXED_COLUMNS + s], ':');
            int first = -1, second = -1;
            std::string why;
            // A sample column with fewer subfields than GT's index reads as an empty call, which
            // is untyped.
            const Call call = read_call(gt < parts.size() ? parts[gt] : std::string(), alleles, first, second, why);
            if (call == Call::Bad) {
                message = at + "sample " + shown_id(table.individuals[s].id) + ": " + why;
                return false;
            }
            if (call == Call::Haploid && haploid++ == 0) firstHaploid = number;
            // Every record pushes two entries for every individual, so each sizes holds two
            // entries a locus, in record order.
            std::vector<int32_t>& sizes = table.individuals[s].sizes;
            // Alleles by their place: REF 1, the first ALT 2, and so on.
            sizes.push_back(call == Call::Diploid ? first + 1 : UNTYPED_SIZE);
            // Untyped, half-missing and haploid calls all push UNTYPED_SIZE twice; a call 0/1
            // pushes 1 and 2.
            sizes.push_back(call == Call::Diploid ? second + 1 : UNTYPED_SIZE);
        }
    }
    // Reached when the text has only ## or empty lines, or none at all.
    if (headerLine == 0) {
        message = input.name + ": no #CHROM line: a VCF names its samples on a #CHROM line above its records";
        return false;
    }
    if (filtered > 0) {
        table.warnings.push_back(place(input.name, firstFiltered) + ": " + std::to_string(filtered) + " record" +
                                 (filtered == 1 ? " has" : "s have") +
                                 " a FILTER other than PASS or . (this the first): they are read all the same; leave "
                                 "them out first (bcftools view -f PASS) if they should not count");
    }
    if (haploid > 0) {
        table.warnings.push_back(place(input.name, firstHaploid) + ": " + std::to_string(haploid) + " haploid call" +
                                 (haploid == 1 ? " is" : "s are") +
                                 " read as untyped (this record the first): every call of a diploid is read as two "
                                 "alleles");
    }
    table.note = input.name + ": VCF, " + std::to_string(table.loci.size()) + " loci, " +
                 std::to_string(table.individuals.size()) + " individuals (the samples), alleles numbered from REF = 1";
    return true;
}

}  // namespace lab
