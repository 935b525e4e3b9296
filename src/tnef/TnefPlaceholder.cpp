// replaced by the decoder units
