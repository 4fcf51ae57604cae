// PLINK's genotype files turned into the lab's genotype table: individuals
// by IID, loci by SNP name, each SNP's two alleles numbered 1 and 2.
#include "data/plink_files.h"

#include <cstdint>
#include <unordered_map>

#include "data/lab_text.h"

namespace lab {

namespace {

// FID IID PAT MAT SEX PHENOTYPE: the columns before the genotypes.
constexpr size_t FAM_COLUMNS = 6;
// The IID's column in a .raw row, a .ped row and a .fam line, each of which begins FID IID.
constexpr size_t IID = 1;
// The .bed's magic bytes, the third saying SNP-major.
constexpr unsigned char BED_MAGIC[] = {0x6c, 0x1b, 0x01};
// The SNP name's column in a .bim line, after the chromosome.
constexpr size_t BIM_ID = 1;

// An individual by its IID; refused where an IID stands in two families,
// which would make two individuals one.
bool add_individual(const std::string& fid, const std::string& iid, const std::string& where,
                    std::unordered_map<std::string, std::string>& familyOf, GenotypeTable& table, std::string& message) {
    // familyOf keeps the FID each IID first came with. emplace fails for any IID seen before, so a
    // repeat is refused even within one family, and the found entry supplies the first FID for the
    // message.
    const auto found = familyOf.emplace(iid, fid);
    if (!found.second) {
        message = where + ": IID " + shown_id(iid) + " is in family " + shown_id(found.first->second) + " and in " +
                  shown_id(fid) +
                  ": individuals are known by their IID, so give each its own (plink --double-id makes IIDs of FID_IID)";
        return false;
    }
    // Sizes start empty. Each reader then appends two per locus, in locus order.
    table.individuals.push_back(LabIndividual{iid, {}, where});
    return true;
}

// A SNP's name as PLINK writes it, or its place where the name is ".".
std::string snp_name(const std::string& name, size_t place) {
    // `place` counts from 1, so the third SNP named "." becomes "SNP 3".
    return name.empty() || name == "." ? "SNP " + std::to_string(place) : name;
}

// A .ped allele as a number: A C G T as 1 2 3 4, as PLINK's own 1-4
// coding; 1-4 as they are; 0 (and N, -9) untyped. -1 for anything else.
int ped_allele(const std::string& text) {
    // Untyped spellings give 0, and read_plink_ped turns that into UNTYPED_SIZE for both copies.
    // Any other text longer than one character gives -1, which refuses the file.
    if (text == "0" || text == "N" || text == "-9" || text == ".") return 0;
    if (text.size() != 1) return -1;
    switch (text[0]) {
        case 'A': case 'a': case '1': return 1;
        case 'C': case 'c': case '2': return 2;
        case 'G': case 'g': case '3': return 3;
        case 'T': case 't': case '4': return 4;
        default: return -1;
    }
}

// The lines of a small text file (.bim, .fam, .map) split into fields by
// blanks or tabs, blank lines left out.
std::vector<std::vector<std::string>> fields_of(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A line end is made up after the last character, so a final line without one is still
        // closed.
        const char c = i < text.size() ? text[i] : '\n';
        // Carriage returns split fields as blanks do, so a file with CRLF line ends reads as one
        // with LF.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
            if (c == '\n') {
                lines.push_back(fields);  // kept empty too, so that line numbers hold
                fields.clear();
            }
        } else {
            field += c;
        }
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Only trailing empty lines are dropped, so blank lines at a file's end add no SNPs or
    // individuals. Blank lines in the middle stay as empty entries.
    return lines;
}

// Returns the first companion whose name ends with `extension`, matched with case, or nullptr when
// none does.
const NamedText* beside_with(const NamedText& input, const std::string& extension) {
    for (const NamedText& file : input.beside) {
        if (ends_with(file.name, extension)) return &file;
    }
    return nullptr;
}

}  // namespace

// Only the first six header cells are compared, exactly and with case. Columns after them are not
// looked at here.
bool plink_raw_header(const CellTable& cells) {
    static const char* const NAMES[] = {"FID", "IID", "PAT", "MAT", "SEX", "PHENOTYPE"};
    if (cells.rows.empty() || cells.rows[0].cells.size() < FAM_COLUMNS) return false;
    for (size_t c = 0; c < FAM_COLUMNS; ++c) {
        if (cells.rows[0].cells[c].text != NAMES[c]) return false;
    }
    return true;
}

// Precondition: plink_raw_header has accepted `cells`, so row 0 exists and is the header.
bool read_plink_raw(const std::string& name, const CellTable& cells, GenotypeTable& table, std::string& message) {
    table = GenotypeTable{};
    table.name = name;
    table.named = true;
    const CellRow& header = cells.rows[0];
    for (size_t c = FAM_COLUMNS; c < header.cells.size(); ++c) {
        const std::string& column = header.cells[c].text;
        // The allele PLINK appends after the last underscore is cut off, so "rs12_A" names the
        // locus rs12. A column with no underscore is used whole.
        const size_t cut = column.rfind('_');
        table.loci.push_back(LocusColumns{snp_name(cut == std::string::npos ? column : column.substr(0, cut), c - FAM_COLUMNS + 1),
                                          static_cast<int>(c), DOSAGE});
    }
    std::unordered_map<std::string, std::string> familyOf;
    for (size_t r = 1; r < cells.rows.size(); ++r) {
        const CellRow& row = cells.rows[r];
        // Every row must be as wide as the header, so that each cell lines up with its SNP's
        // column.
        if (row.cells.size() != header.cells.size()) {
            message = place(name, row.line) + ": the row has " + std::to_string(row.cells.size()) +
                      " columns, but the header has " + std::to_string(header.cells.size()) +
                      ": the file may be cut short or edited";
            return false;
        }
        if (!add_individual(row.cells[0].text, row.cells[IID].text, place(name, row.line), familyOf, table, message)) {
            return false;
        }
        std::vector<int32_t>& sizes = table.individuals.back().sizes;
        for (size_t c = FAM_COLUMNS; c < row.cells.size(); ++c) {
            const Cell& cell = row.cells[c];
            if (cell.text == "NA") {
                sizes.insert(sizes.end(), {UNTYPED_SIZE, UNTYPED_SIZE});
                continue;
            }
            if (cell.text != "0" && cell.text != "1" && cell.text != "2") {
                message = place(name, cell) + ": \"" + cell.text + "\" of " + shown_id(row.cells[IID].text) + " at " +
                          header.cells[c].text + " is not a count of its allele: a .raw holds 0, 1, 2 or NA";
                return false;
            }
            // The count becomes two allele numbers: 0 gives 1/1, 1 gives 1/2 and 2 gives 2/2. The
            // counted allele is allele 2 at every SNP.
            const int copies = cell.text[0] - '0';
            sizes.push_back(copies == 2 ? 2 : 1);
            sizes.push_back(copies == 0 ? 1 : 2);
        }
    }
    table.note = name + ": PLINK's .raw (--recode A), " + std::to_string(table.loci.size()) + " SNPs, " +
                 std::to_string(table.individuals.size()) + " individuals by IID";
    return true;
}

bool plink_ped_name(const std::string& name) { return ends_with(lower(name), ".ped"); }

bool read_plink_ped(const NamedText& input, const CellTable& cells, GenotypeTable& table, std::string& message) {
    table = GenotypeTable{};
    table.name = input.name;
    // The first row's width sets the SNP count for every row. 6 + 2n columns give n SNPs; for
    // example, 10 columns give 2.
    const size_t width = cells.rows.empty() ? 0 : cells.rows[0].cells.size();
    if (width < FAM_COLUMNS || (width - FAM_COLUMNS) % 2 != 0) {
        message = place(input.name, 1) + ": a .ped row holds six columns (FID IID PAT MAT SEX PHENOTYPE) and two a SNP, "
                                         "but this one has " + std::to_string(width);
        return false;
    }
    const size_t snps = (width - FAM_COLUMNS) / 2;
    const NamedText* map = beside_with(input, ".map");
    std::vector<std::vector<std::string>> mapLines;
    if (map != nullptr) {
        mapLines = fields_of(map->text);
        // The .map must hold one line per SNP, because its names are matched to the allele pairs
        // by position.
        if (mapLines.size() != snps) {
            message = map->name + " lists " + std::to_string(mapLines.size()) + " SNPs, but " + input.name + " has " +
                      std::to_string(snps) + ": give the .map written with the .ped";
            return false;
        }
    }
    // Without a .map, loci are named "1", "2" and so on, and the table is not marked named.
    table.named = map != nullptr;
    for (size_t l = 0; l < snps; ++l) {
        // A .map line with fewer than two fields gives no name, and snp_name then names the SNP by
        // its place.
        const std::string name = map != nullptr && mapLines[l].size() > 1 ? mapLines[l][1] : std::string();
        table.loci.push_back(LocusColumns{map != nullptr ? snp_name(name, l + 1) : std::to_string(l + 1),
                                          static_cast<int>(FAM_COLUMNS + 2 * l), static_cast<int>(FAM_COLUMNS + 2 * l + 1)});
    }
    std::unordered_map<std::string, std::string> familyOf;
    // Unlike a .raw, a .ped has no header row, so every row is an individual.
    for (const CellRow& row : cells.rows) {
        if (row.cells.size() != width) {
            message = place(input.name, row.line) + ": the row has " + std::to_string(row.cells.size()) +
                      " columns, but the first has " + std::to_string(width) + ": the file may be cut short or edited";
            return false;
        }
        if (!add_individual(row.cells[0].text, row.cells[IID].text, place(input.name, row.line), familyOf, table, message)) {
            return false;
        }
        std::vector<int32_t>& sizes = table.individuals.back().sizes;
        for (size_t l = 0; l < snps; ++l) {
            const Cell& a = row.cells[FAM_COLUMNS + 2 * l];
            const Cell& b = row.cells[FAM_COLUMNS + 2 * l + 1];
            // Both alleles are read before either is kept. The message points at the first that is
            // not an allele.
            const int x = ped_allele(a.text), y = ped_allele(b.text);
            if (x < 0 || y < 0) {
                const Cell& bad = x < 0 ? a : b;
                message = place(input.name, bad) + ": \"" + bad.text + "\" of " + shown_id(row.cells[IID].text) + " at " +
                          table.loci[l].name + " is not an allele: a .ped holds A, C, G, T or 1 to 4, and 0 untyped";
                return false;
            }
            // A half-typed pair such as "A 0" is stored as fully untyped.
            const bool typed = x > 0 && y > 0;
            sizes.push_back(typed ? x : UNTYPED_SIZE);
            sizes.push_back(typed ? y : UNTYPED_SIZE);
        }
    }
    table.note = input.name + ": PLINK's .ped (--recode)" + (map != nullptr ? ", SNPs named by " + map->name : "") + ", " +
                 std::to_string(snps) + " SNPs, " + std::to_string(table.individuals.size()) + " individuals by IID";
    return true;
}

// Only the first two magic bytes are checked here. The third, which gives the byte order of the
// genotypes, is read by read_plink_bed so that an individual-major file gets its own refusal.
bool plink_bed_magic(const std::string& text) {
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == BED_MAGIC[0] &&
           static_cast<unsigned char>(text[1]) == BED_MAGIC[1];
}

bool read_plink_bed(const NamedText& input, GenotypeTable& table, std::string& message) {
    table = GenotypeTable{};
    table.name = input.name;
    table.named = true;
    const NamedText* bim = beside_with(input, ".bim");
    const NamedText* fam = beside_with(input, ".fam");
    if (bim == nullptr || fam == nullptr) {
        message = input.name + " needs its " + std::string(bim == nullptr ? ".bim" : ".fam") +
                  " beside it, of the same name: PLINK keeps a .bed's SNPs in the .bim and its individuals in the .fam";
        return false;
    }
    // Precondition: plink_bed_magic has accepted input.text, so it holds at least three bytes.
    if (static_cast<unsigned char>(input.text[2]) != BED_MAGIC[2]) {
        message = input.name + " is an individual-major .bed, which PLINK 1.9 no longer writes: write it again with "
                               "plink --bfile NAME --make-bed --out NAME2";
        return false;
    }
    const std::vector<std::vector<std::string>> snps = fields_of(bim->text), people = fields_of(fam->text);
    std::unordered_map<std::string, std::string> familyOf;
    for (size_t i = 0; i < people.size(); ++i) {
        // Only FID and IID are read from a .fam line, so two fields are enough here.
        if (people[i].size() < 2) {
            message = place(fam->name, static_cast<int>(i) + 1) + ": a .fam line holds FID IID PAT MAT SEX PHENOTYPE";
            return false;
        }
        if (!add_individual(people[i][0], people[i][IID], place(fam->name, static_cast<int>(i) + 1), familyOf, table,
                            message)) {
            return false;
        }
    }
    for (size_t l = 0; l < snps.size(); ++l) {
        if (snps[l].size() < 6) {
            message = place(bim->name, static_cast<int>(l) + 1) +
                      ": a .bim line holds six columns (chromosome, SNP, position in cM, base-pair position, allele 1, "
                      "allele 2)";
            return false;
        }
        // A .bed locus has no cell columns, since its genotypes come from the bytes below, so both
        // column fields are 0.
        table.loci.push_back(LocusColumns{snp_name(snps[l][BIM_ID], l + 1), 0, 0});
    }
    // Each SNP is a block of ceil(N / 4) bytes, four individuals a byte,
    // the first in the lowest two bits: 00 allele 1's homozygote, 01
    // untyped, 10 the heterozygote, 11 allele 2's homozygote.
    const size_t individuals = table.individuals.size();
    // Four individuals fit in a byte, rounded up: 10 individuals take 3 bytes per SNP, and the
    // last byte's top four bits are unused.
    const size_t block = (individuals + 3) / 4;
    // For example, 10 individuals and 5 SNPs make 3 + 3 * 5 = 18 bytes. Any other length is
    // refused before a genotype is read.
    const size_t expected = sizeof BED_MAGIC + block * snps.size();
    if (input.text.size() != expected) {
        message = input.name + " has " + std::to_string(input.text.size()) + " bytes, but " + bim->name + "'s " +
                  std::to_string(snps.size()) + " SNPs and " + fam->name + "'s " + std::to_string(individuals) +
                  " individuals make " + std::to_string(expected) + ": " +
                  (input.text.size() < expected ? input.name + " is cut short" : "the .bim or the .fam is short") +
                  "; give the three files PLINK wrote together";
        return false;
    }
    // Each individual receives two sizes per SNP, appended SNP by SNP across the loop below.
    for (LabIndividual& individual : table.individuals) individual.sizes.reserve(2 * snps.size());
    for (size_t l = 0; l < snps.size(); ++l) {
        // SNP l's block starts after the magic bytes and l whole blocks.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.text.data()) + sizeof BED_MAGIC + l * block;
        for (size_t i = 0; i < individuals; ++i) {
            // Individual i sits in byte i / 4, at bit 2 * (i % 4). For example, the byte 0xE4
            // (binary 11 10 01 00) gives individuals 0 to 3 the codes 0, 1, 2 and 3.
            const unsigned code = (bytes[i / 4] >> (2 * (i % 4))) & 3u;
            std::vector<int32_t>& sizes = table.individuals[i].sizes;
            // The two pushes map 00 to 1/1, 10 to 1/2, 11 to 2/2, and 01 to both copies untyped.
            sizes.push_back(code == 1 ? UNTYPED_SIZE : code == 3 ? 2 : 1);
            sizes.push_back(code == 1 ? UNTYPED_SIZE : code == 0 ? 1 : 2);
        }
    }
    table.note = input.name + ": PLINK's .bed with " + bim->name + " and " + fam->name + ", " +
                 std::to_string(snps.size()) + " SNPs, " + std::to_string(individuals) + " individuals by IID";
    return true;
}

}  // namespace lab
