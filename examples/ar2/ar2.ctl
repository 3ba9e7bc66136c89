Title of the run
Noisy autoregression x(t) = 0.6 x(t-1) - 0.2 x(t-2) + e(t), 2 lags
Data file name
ar2.dat
Report file name
ar2.out
Number of observations (lines of the data file to use)
998
Number of lagged inputs per observation
2
Smallest and largest number of hidden units
1 2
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
ar2.par
Fitted-values file: 1 = write it, 0 = do not
1
Fitted-values file name
ar2.fit
Derivatives file: 1 = write it, 0 = do not
1
Derivatives file name
ar2.der
