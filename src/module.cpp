// The shared module: the whole static core, linked in entire; the export
// map keeps only the twenty entry points visible.
