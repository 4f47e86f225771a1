import java.nio.file.*;
import org.velkdecompose.*;

public class ReadCard {
    public static void main(String[] args) throws Exception {
        try (CardReader reader = VelkDecompose.load().openReader(1001)) {
            if (!reader.findCard()) { System.out.println("no card on the reader"); return; }
            Card card = reader.read();
            System.out.println(card.kind().label() + ": " + card.name() + ", " + card.number());
            System.out.println("valid until " + card.validUntil().map(Object::toString).orElse("long-term"));
            Files.write(Path.of("photo.bmp"), card.photoBmp());
            System.out.print(card.toJson());
        }
    }
}
