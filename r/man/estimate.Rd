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
         nests = NULL)

posterior(genotypes = NULL, families = NULL, frequencies = NULL,
          sample_sizes = NULL, frequencies_from = NULL, prior = NULL,
          seed = NULL, tolerance = 0, missing = NULL, jobs = 1,
          layout = "auto", family_columns = NULL, candidate_role = NULL,
          nests = NULL)
}
\arguments{
\item{genotypes}{A genotype table: a data frame or a file path, or a list
of them (several tables, as candidates and offspring apart). A data frame's
column names are its header; names \code{V1}, \code{V2}, \dots (as
\code{read.table(header = FALSE)} gives) mean a table without one. \code{NA}
is untyped; numbers and factors are read as their text. Every layout the
program reads from a file (two columns per locus, joined alleles, GenAlEx,
SNP dosages) is read from a data frame too.}
\item{families}{The families: each offspring's ID and its candidate's,
with an optional nest; a data frame or a file path.}
\item{frequencies}{Allele frequencies, a data frame or a file path; when
\code{NULL} they are computed from the reference individuals.}
\item{sample_sizes}{The two reference sample sizes, \code{c(N1, N2)}; needed
with \code{frequencies}.}
\item{frequencies_from}{The table whose individuals are the reference: the
number of one of the \code{genotypes} tables, or another data frame or path.}
\item{prior}{101 prior weights, as a data frame or a file path; flat when
\code{NULL}.}
\item{seed}{The seed of the simulations. With \code{NULL} it comes from the
clock, as the program's does; the seed used is in the \code{seed} column.}
\item{tolerance}{How many excluding loci an offspring may have and still
count as compatible.}
\item{missing}{The code of an untyped allele in the tables, besides
\code{NA}.}
\item{jobs}{How many nests run at once, on threads. The result does not
depend on it.}
\item{layout}{What the genotype cells hold: \code{"auto"}, \code{"alleles"}
or \code{"dosage"}.}
\item{family_columns}{The families' columns, by name or number:
\code{c(offspring, candidate)} or \code{c(offspring, candidate, nest)}.}
\item{candidate_role}{In a families table of roles, the candidates' role.}
\item{nests}{Classic nest folders, each holding \file{alledata.txt},
\file{genedata.txt} and \file{priordis.txt}, instead of the lab's tables.}
}
\value{
\code{estimate}: a data frame with one row per nest and the columns of the
program's \code{--table}, of the same names, in the same order and with the
same values: \code{nest}, \code{seed}, \code{loci}, \code{offspring},
\code{ngd}, \code{fraction}, \code{NGd}, \code{MostLike}, \code{Expected},
\code{CI_L}, \code{CI_H}, \code{status}, \code{message}, \code{warnings},
\code{tolerance}, \code{missing}, \code{first_sample_size},
\code{second_sample_size}, \code{version} and \code{warning_text}.

\code{posterior}: a data frame with 101 rows per nest that ran, the columns
\code{nest}, \code{proportion}, \code{prior}, \code{likelihood} and
\code{posterior}.
}
\section{Messages}{
The program's warnings are R warnings of class \code{nestprop_warning}, one
each, and so is a nest that could not run (its row says \code{refused}). A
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
