Title of the run
A test run
Name of the data file
data.dat
Name of the report file
report.out
Number of observations
100
Number of lagged inputs
2
Smallest and largest number of hidden units
1 3
Lyapu