// nestprop: estimates the proportion of a nest that descends from one
// candidate parent. Arguments and environment are not used.
#include "app/run_driver.h"

int main() { return run_estimation(); }
