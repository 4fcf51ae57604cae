\name{design}
\alias{design}
\title{Plan a study: the estimator on simulated nests of known truth}
\description{
Simulates nests from a population's allele frequencies, runs the
estimator on each, and returns the design mode's table: one row per
setting, with the bias, the root mean square error, the mean interval
width and the coverage.
}
\usage{
design(frequencies = NULL, sample_sizes = NULL, frequencies_from = NULL,
       prior = NULL, offspring = NULL, loci = NULL, proportions = NULL,
       replicates = NULL, untyped = 0, typing_errors = 0, seed = NULL,
       tolerance = 0, jobs = 1, nests = NULL)
}
\arguments{
\item{frequencies, sample_sizes, frequencies_from, prior, seed, tolerance, jobs}{As for \code{\link{estimate}}.}
\item{offspring}{Nest sizes, as \code{c(5, 10, 20, 40)} (the default).}
\item{loci}{The first k loci, or \code{"all"} (the default).}
\item{proportions}{True proportions, or \code{"prior"} (the default): each
replicate draws its own from the prior.}
\item{replicates}{Nests per setting (default 100).}
\item{untyped}{The chance that a genotype is untyped.}
\item{typing_errors}{The chance that a typed allele is read as another.}
\item{nests}{A classic nest folder whose frequencies and sample sizes to
use, instead of \code{frequencies}.}
}
\details{
A plan needs data: \code{frequencies} with \code{sample_sizes},
\code{frequencies_from} or \code{nests}. Without any, \code{design()} is an
error (the program alone would read the working folder's nest files).
}
\value{
A data frame with the columns of the design mode's table: \code{loci},
\code{offspring}, \code{proportion}, \code{replicates},
\code{mean_expected}, \code{bias}, \code{rmse}, \code{mean_width},
\code{coverage}, \code{untyped}, \code{typing_errors} and \code{tolerance}.
}
\examples{
study <- system.file("extdata", "lab", package = "nestprop")
design(frequencies = file.path(study, "frequencies.csv"), sample_sizes = c(36, 36),
       offspring = c(5, 20), replicates = 3, proportions = 0.5, seed = 1)
}
