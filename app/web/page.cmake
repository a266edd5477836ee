# Writes OUT/index.html from TEMPLATE with the byte sizes of ramrun.wasm and ramrun.data (the
# loading bar's total; a server's Content-Length is of the compressed bytes).
file(SIZE ${OUT}/ramrun.wasm WASM_BYTES)
file(SIZE ${OUT}/ramrun.data DATA_BYTES)
configure_file(${TEMPLATE} ${OUT}/index.html @ONLY)
