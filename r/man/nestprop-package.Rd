\name{nestprop-package}
\alias{nestprop-package}
\alias{nestprop}
\docType{package}
\title{The proportion of a nest that descends from one candidate parent}
\description{
The nestprop program's engine in R. \code{\link{estimate}} and
\code{\link{posterior}} run a study of nests, \code{\link{check_data}}
checks its tables, and \code{\link{design}} plans one. Data frames are read
by the program's own readers, cell by cell, so a table gives the same
results here as in a file given to the program.
}
\details{
The example study in \file{extdata/lab} has a genotype table with a header
(two columns per locus), a families table and a frequency file; the one in
\file{extdata/headerless} has headerless tab-separated tables of mothers,
of seeds and of families, with 0 for an untyped allele.
}
