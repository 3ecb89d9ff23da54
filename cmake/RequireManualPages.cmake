# Run by CPack before it packs: a package without kestrova-batch's manual page is refused.
message(FATAL_ERROR "the package needs the manual page of kestrova-batch: install help2man "
                    "(apt-get install help2man) and configure the build again")
