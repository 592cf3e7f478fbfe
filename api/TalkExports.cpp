// The talk capture exports (being written).
