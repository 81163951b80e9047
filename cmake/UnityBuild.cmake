# Unity builds for the test programs and the program's own libraries (shell, viewers, analysis):
# CMake joins a target's files, in the order of its file list, into batches of
# KRV_UNITY_BATCH_SIZE and compiles each batch as one file. Their files parse the same heavy
# headers (Qt, Coin3D, GoogleTest, the main window's) and instantiate the same templates; a batch
# does that once, and the linker gets fewer copies to fold. The batches follow the sorted globs,
# not a list of names, so a file that a colleague adds or renames lands in some batch without
# anyone editing this.
#
# A batch is one translation unit: the anonymous namespaces of its files are one namespace. Two
# files of one target that define the same file-local name (a helper, a constant, a test double)
# therefore stop the build with "redefinition of" or "conflicting declaration", naming both places.
# Resolve it by giving one of them a name that says what it is in that file, or by using one shared
# helper in tests/support or tests/gui_support if the two are the same thing. Which files meet in a
# batch changes as files come and go, so such a clash can also appear between two older files when a
# new file shifts the batches; the same renaming resolves it. Helpers of one name with other
# parameters do not clash but overload each other, and a call may then take the other file's helper;
# the helper left unused then stops the build (below; an unused template does not). Give them names
# of their own as well. A file that defines GL_GLEXT_PROTOTYPES before its first GL header compiles
# on its own (found by its text, below): in a batch, an earlier file may already have included the
# GL headers without the prototypes. -DKRV_UNITY_BUILD=OFF compiles every file on its own, which
# also shows a file that includes too little and was covered by an earlier file of its batch.
#
# The core libraries are not joined: their own build proves that every public header includes
# what it uses, which a batch would hide.
option(KRV_UNITY_BUILD "Compile the test programs and the GUI libraries in batches of files" ON)
set(KRV_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of a unity build")

function(krv_unity_build target)
  if(NOT KRV_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${KRV_UNITY_BATCH_SIZE})
  # GCC takes the files of a batch for headers and warns where a test class derives from a fixture
  # in the anonymous namespace; that warning is about a header seen by several files, and each
  # file of a batch is still seen by one.
  # A file-local helper whose calls another file's overload of the same name took over is left
  # unused: that must stop the build, not pass as a warning.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Werror=unused-function)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$")
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(STRINGS ${path} prototypes REGEX "^#[ \t]*define[ \t]+GL_GLEXT_PROTOTYPES")
      if(prototypes)
        set_source_files_properties(${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()
