# SPDX-License-Identifier: MIT
# Makes the tests' own certificate authority and server certificates, once per build tree.
# Run with -DOUT=<folder> -DOPENSSL=<openssl>.
file(MAKE_DIRECTORY ${OUT})
function(run)
    execute_process(COMMAND ${OPENSSL} ${ARGN} WORKING_DIRECTORY ${OUT}
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN}: ${error}")
    endif()
endfunction()

if(NOT EXISTS ${OUT}/server.pem)
    file(WRITE ${OUT}/server.ext "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    run(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Installer Test CA"
        -keyout ca.key -out ca.pem -addext basicConstraints=critical,CA:TRUE
        -addext keyUsage=critical,keyCertSign,cRLSign)
    run(req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr)
    run(x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650
        -extfile server.ext -out server.pem)
    # Same names, but signed by nobody the tests trust.
    run(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1"
        -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout untrusted.key -out untrusted.pem)
endif()
