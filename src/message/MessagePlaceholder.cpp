// replaced by the reader units
