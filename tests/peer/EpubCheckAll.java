import com.adobe.epubcheck.tool.EpubChecker;

// Checks every book named, as "epubcheck -e" does one, in one Java machine:
// its start and schemas are most of a check's time.
public class EpubCheckAll {
    public static void main(String[] args) {
        int failed = 0;
        for (String name : args) {
            System.out.println("BOOK " + name);
            int code = new EpubChecker().run(new String[] {"-e", name});
            if (code != 0) {
                System.out.println("FAILED " + name);
                ++failed;
            }
        }
        System.exit(failed == 0 ? 0 : 1);
    }
}
