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
Lyapunov exponents (1 = yes)
0
Scaling of the inputs
1
Random seed and number of tries
12345 50
Maximum iterations and tolerance
100 1.0E-8
Write the parameter file (1 = yes)
1
Name of the parameter file
param.out
Write the fitted-values file (1 = yes)
1
Name of the fitted-values file
fitted.out
Write the derivatives file (1 = yes)
1
Name of the derivatives file
deriv.out
