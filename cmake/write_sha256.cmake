# cmake -DFILE=<installer> -P write_sha256.cmake: writes <installer>.sha256 in sha256sum's form and prints
# the digest, the value the version reply publishes for the self-update to check.
file(SHA256 "${FILE}" digest)
get_filename_component(name "${FILE}" NAME)
file(WRITE "${FILE}.sha256" "${digest}  ${name}\n")
message(STATUS "SHA-256 of ${name}: ${digest}")
