library(testthat)
library(halvik)

test_check("halvik")
