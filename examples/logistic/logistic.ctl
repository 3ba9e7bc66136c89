Title of the run
Logistic map x(t+1) = 4 x(t) (1 - x(t)), 1 lag
Data file name
logistic.dat
Report file name
logistic.out
Number of observations (lines of the data file to use)
999
Number of lagged inputs per observation
1
Smallest and largest number of hidden units
1 3
Lyapunov exponents: 1 = estimate them, 0 = do not
1
Input scaling: 0 none, 1 standardise, 2 logistic, 3 2s-1 (none with exponents)
0
Random seed (0 = from the clock) and number of tries (50 are always made)
12345 50
Iteration limit and tolerance of the least-squares fit
500 1.0E-8
Parameter file: 1 = write it, 0 = do not
1
Parameter file name
logistic.par
Fitted-values file: 1 = write it, 0 = do not
1
Fitted-values file name
logistic.fit
Derivatives file: 1 = write it, 0 = do not
1
Derivatives file name
logistic.der
