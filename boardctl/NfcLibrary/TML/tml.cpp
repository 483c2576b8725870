// PLACEHOLDER until its owner fills it in.
