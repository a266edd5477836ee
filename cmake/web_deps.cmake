# The libraries of the web build (Emscripten), in place of the desktop's find_package calls: the
# same target names, so the layers' CMakeLists link the same way on both. They come from the
# prefix that tools/web/build-deps.sh fills from Debian's source packages (RAMRUN_WEB_PREFIX).
set(RAMRUN_WEB_PREFIX "" CACHE PATH "The libraries built for the web by tools/web/build-deps.sh")
if(NOT EXISTS "${RAMRUN_WEB_PREFIX}/.stamp")
  message(FATAL_ERROR "RAMRUN_WEB_PREFIX (${RAMRUN_WEB_PREFIX}) holds no web libraries: run make web")
endif()
set(WEB_INC ${RAMRUN_WEB_PREFIX}/include)
set(WEB_LIB ${RAMRUN_WEB_PREFIX}/lib)

# Header-only libraries (GLM, stb, nlohmann-json) are linked into the prefix from /usr/include;
# web_include/ fills a gap of Emscripten's libc++ (<coroutine>).
include_directories(SYSTEM ${CMAKE_CURRENT_LIST_DIR}/web_include ${WEB_INC})

function(web_library name)
  cmake_parse_arguments(W "" "" "LIBS;INCLUDES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(W_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${W_INCLUDES}")
  endif()
  if(W_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${W_LIBS}")
  endif()
endfunction()

# One thread on the web: the analytics worker runs from the frame loop there.
web_library(Threads::Threads)
web_library(SQLite::SQLite3 LIBS ${WEB_LIB}/libsqlite3.a INCLUDES ${WEB_INC})
web_library(PkgConfig::SDL2 LIBS ${WEB_LIB}/libSDL2.a INCLUDES ${WEB_INC}/SDL2)
web_library(PkgConfig::SDL2_MIXER LIBS ${WEB_LIB}/libSDL2_mixer.a INCLUDES ${WEB_INC}/SDL2)
web_library(PkgConfig::GLES) # WebGL 2 through Emscripten's GLES3 headers
web_library(PkgConfig::HTTPLIB) # not used: the browser's fetch sends analytics
web_library(nlohmann_json::nlohmann_json INCLUDES ${WEB_INC})
set(BULLET_INCLUDE_DIRS ${WEB_INC}/bullet)
set(BULLET_LIBRARIES ${WEB_LIB}/libBulletDynamics.a ${WEB_LIB}/libBulletCollision.a ${WEB_LIB}/libLinearMath.a)
set(RAMRUN_WEB_IMGUI_CORE ${WEB_LIB}/libimgui.a)

# No threads, exceptions caught (the level reader and the routines use them). The routines'
# coroutines hand over to each other by tail calls (symmetric transfer), which Clang 14 can only
# emit with WebAssembly's tail calls: Chrome 112, Firefox 121, Safari 18.2 and later have them.
add_compile_options(-fexceptions -sDISABLE_EXCEPTION_CATCHING=0 -mtail-call)
add_link_options(-fexceptions -sDISABLE_EXCEPTION_CATCHING=0 -mtail-call)
# The <coroutine> of web_include/ is the experimental one, which Clang 14 warns will go in LLVM 15.
add_compile_options(-Wno-deprecated-experimental-coroutine)
