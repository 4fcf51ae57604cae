// nestprop: estimates the proportion of a nest that descends from one
// candidate parent. Without arguments it is the classic program: the fixed
// files, the countdown, the report and a key wait; with arguments, a study run.
#include "app/run_driver.h"
#include "app/study.h"

int main(int argc, char** argv) { return argc > 1 ? run_study(argc, argv) : run_estimation(); }
