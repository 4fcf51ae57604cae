\name{check_data}
\alias{check_data}
\title{Check a study's tables without running it}
\description{
Reads and checks the tables as \code{\link{estimate}} would, and runs
nothing: what was recognised in each locus, the state of each nest, and
every warning. Each warning is also an R warning.
}
\usage{
check_data(genotypes = NULL, families = NULL, frequencies = NULL,
           sample_sizes = NULL, frequencies_from = NULL, prior = NULL,
           tolerance = 0, missing = NULL, layout = "auto",
           family_columns = NULL, candidate_role = NULL,
           offspring_role = NULL, nests = NULL)
}
\arguments{
\item{genotypes, families, frequencies, sample_sizes, frequencies_from, prior, tolerance, missing, layout, family_columns, candidate_role, offspring_role, nests}{As for \code{\link{estimate}}.}
}
\value{
A list of three data frames: \code{loci} (for the lab's tables: each
locus's name, the alleles listed, the reference individuals typed, the
expected heterozygosity \code{He}, and the offspring alleles not listed),
\code{nests} (\code{nest}, \code{status}, \code{message}) and
\code{warnings} (\code{nest}, \code{NA} for the study's own, and
\code{warning}), of class \code{nestprop_check}, whose print method shows
the locus summary, the nests not run and the warnings. The warnings are
also signalled as R warnings, one for each kind.
}
\examples{
study <- system.file("extdata", "lab", package = "nestprop")
report <- check_data(read.csv(file.path(study, "genotypes.csv")),
                     read.csv(file.path(study, "families.csv")))
report$loci
}
