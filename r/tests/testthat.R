library(testthat)
library(nestprop)

test_check("nestprop")
