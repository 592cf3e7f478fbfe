// The record object exports (being written).
