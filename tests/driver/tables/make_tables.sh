#!/bin/sh
# Writes the tables that tolvek-import's tests read, as other programs write them: four of R's
# datasets with write.csv (row names in a first column with an empty header, NA for missing),
# two of scikit-learn's bundled CSV files (a first line of counts), and a pandas frame with and
# without its index (NaN written as an empty field). Needs r-base-core, python3-sklearn and
# python3-pandas (Debian); run from this folder.
set -eu
Rscript -e 'for (n in c("iris", "airquality", "esoph", "warpbreaks")) write.csv(get(n), paste0("r_", n, ".csv"))'
data=/usr/lib/python3/dist-packages/sklearn/datasets/data
cp "$data/iris.csv" sklearn_iris.csv
cp "$data/wine_data.csv" sklearn_wine.csv
/usr/bin/python3 - <<'PY'
import numpy as np
from sklearn.datasets import load_iris
frame = load_iris(as_frame=True).frame
frame["species"] = [load_iris().target_names[t] for t in frame.pop("target")]
frame.iloc[::10, 1] = np.nan
frame.to_csv("pandas_iris_index.csv")
frame.to_csv("pandas_iris.csv", index=False)
PY
