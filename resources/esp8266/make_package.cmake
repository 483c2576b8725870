# Writes the Wi-Fi module's firmware package into OUT: four small images of our own under the
# package's standard names and "fw-manifest.txt" naming them with their MD5 sums and VERSION.
# The simulated module only checks the sums, so an image's content is a line saying what it is.
#   cmake -DOUT=<folder> -DVERSION=<number> -P make_package.cmake
if(NOT OUT OR NOT VERSION)
  message(FATAL_ERROR "make_package.cmake: OUT and VERSION are required")
endif()
file(MAKE_DIRECTORY "${OUT}")
set(manifest "# ESP8266 firmware package of the simulated Wi-Fi module\nversion=${VERSION}\n")
foreach(entry "boot;boot_v1.6.bin" "user1;user1.4096.new.4.bin" "init;esp_init_data_default.bin" "blank;blank.bin")
  list(GET entry 0 key)
  list(GET entry 1 name)
  file(WRITE "${OUT}/${name}" "VOCAMOR simulated ESP8266 firmware image: ${name}\n")
  file(MD5 "${OUT}/${name}" sum)
  string(APPEND manifest "${key}=${name}\n${key}_md5=${sum}\n")
endforeach()
file(WRITE "${OUT}/fw-manifest.txt" "${manifest}")
