\name{estimate}
\alias{estimate}
\alias{posterior}
\title{The proportion of each nest that descends from its candidate parent}
\description{
Runs the nestprop engine on a study's genotype tables, families and
frequencies, given as data frames or file paths, and returns the program's
own results table (\code{estimate}) or the posterior of every proportion
(\code{posterior}), as the program's \code{--table} and \code{--posterior}
files hold them.
}
\usage{
estimate(genotypes = NULL, families = NULL, frequencies = NULL,
         sample_sizes = NULL, frequencies_from = NULL, prior = NULL,
         seed = NULL, tolerance = 0, missing = NULL, jobs = 1,
         layout = "auto", family_columns = NULL, candidate_role = NULL,
         offspring_role = NULL, nests = NULL)

posterior(genotypes = NULL, families = NULL, frequencies = NULL,
          sample_sizes = NULL, frequencies_from = NULL, prior = NULL,
          seed = NULL, tolerance = 0, missing = NULL, jobs = 1,
          layout = "auto", family_columns = NULL, candidate_role = NULL,
          offspring_role = NULL, nests = NULL)
}
\arguments{
\item{genotypes}{A genotype table: a data frame, a matrix or a file path,
or a list of them (several tables, as candidates and offspring apart). A
character or numeric matrix (two columns per locus, alleles joined in one
cell as \code{"124/146"}, or SNP dosages 0, 1, 2 with \code{-9} or
\code{NA} untyped, as sequoia keeps them) must have the IDs as its row
names; its column names, if any, are its header. A data frame's
column names are its header; names \code{V1}, \code{V2}, \dots (as
\code{read.table(header = FALSE)} gives) mean a table without one. \code{NA}
is untyped; numbers and factors are read as their text. Every layout the
program reads from a file (two columns per locus, joined alleles, GenAlEx,
SNP dosages) is read from a data frame too.}
\item{families}{The families: each offspring's ID and its candidate's,
with an optional nest; a data frame or a file path, or a list of them (one
table a season), all of which are read.}
\item{frequencies}{Allele frequencies, a data frame or a file path; when
\code{NULL} they are computed from the reference individuals.}
\item{sample_sizes}{The two reference sample sizes, \code{c(N1, N2)}; needed
with \code{frequencies}.}
\item{frequencies_from}{The table whose individuals are the reference: the
number of one of the \code{genotypes} tables, or another data frame or path.}
\item{prior}{101 prior weights, for the proportions 0, 0.01, ..., 1: a file
path, or a data frame of one column of weights, or of the proportion and
its weight (the last column is taken); flat when \code{NULL}.}
\item{seed}{The seed of the simulations, a whole number from 0 to
4294967295. With \code{NULL} it is drawn from R's own random number
generator, so \code{set.seed()} before the call makes it reproducible
(and moves R's random stream on by one draw); the seed used is in the
\code{seed} column, and giving it as \code{seed} runs the same again.}
\item{tolerance}{How many excluding loci an offspring may have and still
count as compatible.}
\item{missing}{The code of an untyped allele in the tables, besides
\code{NA}.}
\item{jobs}{How many nests run at once, on threads. The result does not
depend on it.}
\item{layout}{What the genotype cells hold: \code{"auto"}, \code{"alleles"},
\code{"dosage"} (0, 1 or 2 copies of one allele) or \code{"dart"} (0 and 1
the two homozygotes, 2 the heterozygote, as DArT's one-row reports and
hiphop code SNPs). A 0/1/2 table that fits the other coding far better is
an error when \code{layout = "auto"}, and a warning when the layout is
given.}
\item{family_columns}{The families' columns, by name or number:
\code{c(offspring, candidate)} or \code{c(offspring, candidate, nest)}.}
\item{candidate_role}{In a families table of roles, the candidates' role.
With it, \code{family_columns} names the table's individual, role and
brood columns.}
\item{offspring_role}{In a families table of roles, the offspring's role
when it is not the word \code{offspring} (numeric codes: with
\code{candidate_role = 1}, \code{offspring_role = 2}).}
\item{nests}{Classic nest folders, each holding \file{alledata.txt},
\file{genedata.txt} and \file{priordis.txt}, instead of the lab's tables.
Without \code{genotypes} or \code{nests} there is nothing to run: that is
an error, and the working folder is never read.}
}
\value{
\code{estimate}: a data frame with one row per nest and the columns of the
program's \code{--table}, of the same names, in the same order and with the
same values: \code{nest}, \code{seed}, \code{loci}, \code{offspring},
\code{ngd}, \code{fraction}, \code{NGd}, \code{MostLike}, \code{Expected},
\code{CI_L}, \code{CI_H}, \code{status}, \code{message}, \code{warnings},
\code{tolerance}, \code{missing}, \code{first_sample_size},
\code{second_sample_size}, \code{version} and \code{warning_text}. Its
class is \code{nestprop_estimates}, a data frame whose print method shows
the key columns; \code{message} is \code{NA} on the rows that ran, and
places in \code{message} and \code{warning_text} are R's (as
\code{"genotypes, row 29"}). Every warning line of the run is kept in the
attribute \code{"warnings"}, a data frame of \code{nest} (\code{NA} for
the study's own) and \code{warning}.

\code{posterior}: a data frame with 101 rows per nest that ran, the columns
\code{nest}, \code{proportion}, \code{prior}, \code{likelihood} and
\code{posterior}.
}
\section{Messages}{
The program's warnings are R warnings of class \code{nestprop_warning}: one
for each kind of warning, counting the nests it concerns and quoting the
first, so that a study with hundreds of warning lines gives a handful; the
lines themselves are in the result. A nest that could not run is one too
(its row says \code{refused}). A
study that cannot be read is an error of class \code{nestprop_error}; its
message names the data frame, the row and the column (as
\code{"genotypes[[2]], row 5, column L3_1"}), or the file and its line, and
the condition carries them as \code{file}, \code{row} and \code{column}.
A run interrupted between nests is an error of class
\code{nestprop_stopped}.
}
\examples{
study <- system.file("extdata", "lab", package = "nestprop")
genotypes <- read.csv(file.path(study, "genotypes.csv"))
families <- read.csv(file.path(study, "families.csv"))
estimate(genotypes, families, seed = 1, jobs = 2)[, c("nest", "ngd", "Expected", "CI_L", "CI_H")]
}
